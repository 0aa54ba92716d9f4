// The recorder on real files, a pipe and a full device: what lands in the file, what it refuses,
// and that every failure comes back as a value (also a pipe whose reader is gone, which would
// otherwise end the test binary by SIGPIPE).
#include "core/readings/reading_recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>
#include <fstream>
#include <sstream>

namespace nivo {
namespace {

ReadingRecord record(long long tryNumber, uint16_t first) {
    ReadingRecord r;
    r.time = QDateTime(QDate(2026, 12, 15), QTime(14, 3, 7, 250), QTimeZone(3600));
    r.tryNumber = tryNumber;
    r.words = {first, 790, 8123, 7890, 65436, 9726, 65533, 3, 2534, 2500, 12345};
    return r;
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::unique_ptr<ReadingRecorder> opened(const std::string& path, ExistingFile existing) {
    auto result = ReadingRecorder::open(path, existing);
    if (auto* error = std::get_if<RecorderError>(&result)) {
        ADD_FAILURE() << faultName(error->kind) << ": " << error->message;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<ReadingRecorder>>(result));
}

RecorderError openError(const std::string& path, ExistingFile existing) {
    auto result = ReadingRecorder::open(path, existing);
    EXPECT_TRUE(std::holds_alternative<RecorderError>(result)) << path;
    return std::holds_alternative<RecorderError>(result) ? std::get<RecorderError>(result)
                                                         : RecorderError{};
}

class RecorderFileTest : public ::testing::Test {
protected:
    std::string path(const char* name) { return dir_.filePath(name).toStdString(); }
    QTemporaryDir dir_;
};

TEST_F(RecorderFileTest, HeaderThenOneWholeRowPerAppendOnDiskAtOnce) {
    const std::string file = path("r.csv");
    auto recorder = opened(file, ExistingFile::Refuse);
    ASSERT_TRUE(recorder);
    EXPECT_EQ(contentsOf(file), readingCsvHeader());
    std::string expected = readingCsvHeader();
    for (long long n = 1; n <= 3; ++n) {
        ASSERT_FALSE(recorder->append(record(n, static_cast<uint16_t>(n))));
        expected += readingCsvLine(record(n, static_cast<uint16_t>(n)));
        // Read back while the recorder is still open: nothing waits in a buffer.
        EXPECT_EQ(contentsOf(file), expected) << "after row " << n;
        EXPECT_EQ(recorder->rows(), n);
    }
    EXPECT_EQ(recorder->path(), file);
}

TEST_F(RecorderFileTest, AnExistingFileIsKeptUnlessReplacingWasConfirmed) {
    const std::string file = path("old.csv");
    std::ofstream(file) << "keep me\n";
    const RecorderError refused = openError(file, ExistingFile::Refuse);
    EXPECT_EQ(refused.kind, RecorderFault::Open);
    EXPECT_EQ(refused.message, "File exists");
    EXPECT_EQ(contentsOf(file), "keep me\n");

    auto recorder = opened(file, ExistingFile::Replace);
    ASSERT_TRUE(recorder);
    EXPECT_EQ(contentsOf(file), readingCsvHeader());
}

TEST_F(RecorderFileTest, FolderThatCannotBeWrittenIsAnOpenErrorWithTheReason) {
    struct Case {
        const char* what;
        std::string path;
        const char* message;
    };
    ASSERT_EQ(::mkdir(path("ro").c_str(), 0555), 0);
    std::vector<Case> cases = {
        {"missing folder", path("missing/r.csv"), "No such file or directory"},
        {"a folder as the file", path(""), "Is a directory"},
        {"full device", "/dev/full", "No space left on device"},
    };
    // Root writes into a read-only folder regardless; the case holds for everyone else.
    if (::geteuid() != 0)
        cases.push_back({"read-only folder", path("ro/r.csv"), "Permission denied"});
    for (const Case& c : cases) {
        const RecorderError error = openError(c.path, ExistingFile::Replace);
        EXPECT_EQ(error.kind, RecorderFault::Open) << c.what;
        EXPECT_EQ(error.message, c.message) << c.what;
    }
}

// A file size limit cuts a write short the way a full disk does: what fits is written, then
// the next write fails. The row cut short is taken off again, so the file ends with a whole row.
TEST_F(RecorderFileTest, ARowCutShortIsTakenOffTheFile) {
    const std::string file = path("limited.csv");
    auto recorder = opened(file, ExistingFile::Refuse);
    ASSERT_TRUE(recorder);
    ASSERT_FALSE(recorder->append(record(1, 1)));
    const std::string whole = contentsOf(file);
    const rlim_t limit = whole.size() + readingCsvLine(record(2, 2)).size() / 2;

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldAction {};
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &oldAction), 0);
    rlimit small = old;
    small.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::optional<RecorderError> error = recorder->append(record(2, 2));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &oldAction, nullptr);

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, RecorderFault::Write);
    EXPECT_EQ(error->message, "File too large");
    EXPECT_EQ(recorder->rows(), 1);
    EXPECT_EQ(contentsOf(file), whole);
}

TEST(RecorderPipe, ReaderGoneIsAWriteErrorNotTheEndOfTheProgram) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string writeEnd = "/proc/self/fd/" + std::to_string(ends[1]);
    auto recorder = opened(writeEnd, ExistingFile::Replace);
    ::close(ends[1]);
    ASSERT_TRUE(recorder);
    std::string header(readingCsvHeader().size(), '\0');
    ASSERT_EQ(::read(ends[0], header.data(), header.size()), ssize_t(header.size()));
    EXPECT_EQ(header, readingCsvHeader());
    ASSERT_FALSE(recorder->append(record(1, 1)));
    ::close(ends[0]);  // the reader goes away

    const std::optional<RecorderError> error = recorder->append(record(2, 2));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, RecorderFault::Write);
    EXPECT_EQ(error->message, "Broken pipe");
    EXPECT_EQ(recorder->rows(), 1);
    // Stopped for good: a later append writes nothing and says so.
    EXPECT_TRUE(recorder->append(record(3, 3)));
    EXPECT_EQ(recorder->rows(), 1);
    // No SIGPIPE is left pending for this thread to be hit by later.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
}  // namespace nivo
