// The help texts and the manual page name the same commands and options, and the program links
// the station core's Qt only: no QtGui, no QtWidgets.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/command_table.h"
#include "cli/commands/reading_format.h"
#include "cli/exit_status.h"
#include "cli/help_text.h"
#include "tests/cli/cli_process.h"

namespace nivo::cli {
namespace {

const std::vector<CommandKind> kCommands = {
    CommandKind::None,          CommandKind::Read,   CommandKind::Fw,       CommandKind::Mode,
    CommandKind::NightSleep,    CommandKind::Norm,   CommandKind::Config,   CommandKind::Scan,
    CommandKind::AutoNormalize, CommandKind::Report, CommandKind::Discover, CommandKind::Soiling,
};

std::set<std::string> optionsIn(const std::string& text) {
    static const std::regex kOption(R"(--[a-z][a-z-]*[a-z])");
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption);
         it != std::sregex_iterator(); ++it) {
        out.insert(it->str());
    }
    return out;
}

// The manual page as plain text: roff's escaped hyphens as hyphens, font changes dropped.
std::string manText() {
    std::ifstream file(NIVO_CLI_MAN_PAGE);
    std::stringstream raw;
    raw << file.rdbuf();
    std::string text = std::regex_replace(raw.str(), std::regex(R"(\\f[BIR])"), "");
    return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

TEST(CliHelp, ManualPageAndHelpNameTheSameOptionsAndCommands) {
    const std::string man = manText();
    ASSERT_FALSE(man.empty());
    std::set<std::string> helpOptions;
    for (CommandKind c : kCommands) {
        const std::set<std::string> found = optionsIn(helpText(c));
        helpOptions.insert(found.begin(), found.end());
        if (c != CommandKind::None) {
            EXPECT_NE(man.find(commandName(c)), std::string::npos) << commandName(c);
            EXPECT_NE(helpText(CommandKind::None).find("  " + commandName(c)), std::string::npos)
                << "the program's help lists " << commandName(c);
        }
    }
    EXPECT_EQ(optionsIn(man), helpOptions);
    // The program's own help shows the ways of calling it that the page's synopsis shows.
    const auto synopsisAt = man.find(".SH SYNOPSIS");
    const std::string synopsis = man.substr(synopsisAt, man.find(".SH DESCRIPTION") - synopsisAt);
    const std::set<std::string> topOptions = optionsIn(helpText(CommandKind::None));
    for (const std::string& option : optionsIn(synopsis))
        EXPECT_TRUE(topOptions.count(option)) << option << " is in the synopsis, not in --help";
    const std::string help = helpText(CommandKind::None);
    for (ExitStatus status :
         {ExitStatus::Success, ExitStatus::Failed, ExitStatus::Usage, ExitStatus::NoAnswer,
          ExitStatus::OutputLost, ExitStatus::Interrupted, ExitStatus::Terminated}) {
        const std::string number = std::to_string(code(status));
        EXPECT_NE(man.find(".B " + number + "\n"), std::string::npos) << number;
        EXPECT_NE(help.find("\n  " + number + " "), std::string::npos) << number;
    }
}

// Spaces and line breaks as one space: an entry reads the same however the help wraps it.
std::string collapsed(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

// The program's list of commands and the --format entries are made from the tables.
TEST(CliHelp, CommandsAndFormatsComeFromTheirTables) {
    const std::string program = helpText(CommandKind::None);
    for (const CommandRow& row : commandTable()) {
        const std::string line = std::string(row.synopsis);
        EXPECT_NE(collapsed(program).find(" " + line + " " + std::string(row.summary) + " "),
                  std::string::npos)
            << line;
    }
    const std::string read = collapsed(helpText(CommandKind::Read));
    const std::string fw = collapsed(helpText(CommandKind::Fw));
    EXPECT_NE(read.find(" --format F table (default), json (one object per read, one line each) "
                        "or csv (the columns of the program's recording) --every S"),
              std::string::npos)
        << read;
    EXPECT_NE(fw.find(" --format F table (default) or json --hosts FILE"), std::string::npos) << fw;
    EXPECT_NE(collapsed(program).find("--format F writes table or json (read also csv);"),
              std::string::npos);
}

TEST(CliHelp, EveryCommandHasItsHelp) {
    for (CommandKind c : kCommands) {
        std::vector<std::string> args;
        if (c != CommandKind::None) args.push_back(commandName(c));
        args.push_back("--help");
        const test::CliEnd end = test::runCli(args);
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(end.out, helpText(c));
        if (c != CommandKind::None) {
            // soiling reads files and takes no connection.
            const std::string usage =
                c == CommandKind::Soiling ? "nivo-cli " : "nivo-cli [CONNECTION] ";
            EXPECT_NE(end.out.find(usage + commandName(c)), std::string::npos) << end.out;
        }
    }
}

TEST(CliLinks, TheProgramNeedsNoQtGuiOrWidgets) {
    // The build refuses the link on every platform (cli/CMakeLists.txt); this reads the result.
    if (!test::kLinuxTools) GTEST_SKIP() << test::kNoLinuxTools;
    const test::CliEnd elf = test::runProgram("/usr/bin/readelf", {"-d", NIVO_CLI_PROGRAM});
    ASSERT_EQ(elf.status, 0) << elf.err;
    EXPECT_NE(elf.out.find("[libQt6Core.so"), std::string::npos) << elf.out;
    EXPECT_EQ(elf.out.find("libQt6Gui"), std::string::npos) << elf.out;
    EXPECT_EQ(elf.out.find("libQt6Widgets"), std::string::npos) << elf.out;
}

}  // namespace
}  // namespace nivo::cli
