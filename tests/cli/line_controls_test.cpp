// The progress line goes only to a terminal that takes its controls: a file or the null device
// (which Windows' C runtime counts as a terminal) gets plain messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/output.h"
#include "cli/system_text.h"

namespace nivo::cli {
namespace {

#if defined(_WIN32)
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

TEST(CliLineControls, AFileOrTheNullDeviceTakesNone) {
    const std::string file = ::testing::TempDir() + "cli_line_controls.txt";
    struct Case {
        const char* what;
        std::string path;
    };
    for (const Case& c : {Case{"a file", file}, Case{"the null device", kNullDevice}}) {
        SCOPED_TRACE(c.what);
        std::FILE* stream = std::fopen(c.path.c_str(), "w");
        ASSERT_NE(stream, nullptr);
        EXPECT_FALSE(takesLineControls(stream));
        {
            Output out(stream, stream);
            out.progress("read 1 of 2");
            EXPECT_TRUE(out.message("done"));
        }
        ASSERT_EQ(std::fclose(stream), 0);
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    in.close();
    // Windows' text mode ends the line with CR LF; no other control may be there.
    std::string text = written.str();
    if (text.size() >= 2 && text[text.size() - 2] == '\r') text.erase(text.size() - 2, 1);
    EXPECT_EQ(text, "nivo-cli: done\n");
    std::remove(file.c_str());
}

}  // namespace
}  // namespace nivo::cli
