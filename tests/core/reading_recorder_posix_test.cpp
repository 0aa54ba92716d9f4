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
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "tests/support/descriptors.h"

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
// the next write fails. Held while alive; SIGXFSZ is ignored meanwhile, so the write fails with
// EFBIG instead of ending the test binary.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ok_ = ok_ && ::sigaction(SIGXFSZ, &ignore, &oldAction_) == 0;
        rlimit small = old_;
        small.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }

private:
    rlimit old_{};
    struct sigaction oldAction_ {};
    bool ok_ = false;
};

// The row cut short is taken off again, so the file ends with a whole row; lines another program
// appended to the file meanwhile are kept.
TEST_F(RecorderFileTest, ARowCutShortIsTakenOffTheFile) {
    struct Case {
        const char* name;
        std::string appendedByAnother;
    };
    const std::vector<Case> cases = {
        {"the recorder alone", ""},
        {"another writer appended a line", "# marker written by another program\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        auto recorder = opened(file, ExistingFile::Refuse);
        ASSERT_TRUE(recorder);
        ASSERT_FALSE(recorder->append(record(1, 1)));
        if (!c.appendedByAnother.empty()) {
            std::ofstream(file, std::ios::app | std::ios::binary) << c.appendedByAnother;
        }
        const std::string whole = contentsOf(file);
        std::optional<RecorderError> error;
        {
            const FileSizeLimit limit(whole.size() + readingCsvLine(record(2, 2)).size() / 2);
            ASSERT_TRUE(limit.ok());
            error = recorder->append(record(2, 2));
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, RecorderFault::Write);
        EXPECT_EQ(error->message, "File too large");
        EXPECT_EQ(recorder->rows(), 1);
        EXPECT_EQ(contentsOf(file), whole);
    }
}

// A FIFO: opened with nobody reading it, the recording is refused with the reason; with a reader
// that stops reading, the full pipe is a write error as a full disk is. Neither may block the
// caller (the GUI thread in the program): each runs on a thread of its own, and should it block,
// the test reads from the FIFO to let it go before it fails.
TEST_F(RecorderFileTest, AFifoNeverBlocksTheRecorder) {
    constexpr auto kLimit = std::chrono::seconds(10);
    constexpr long long kManyRows = 10000;  // far beyond what a pipe holds
    const std::string fifo = path("fifo.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Lets a blocked recorder go: a reader for an open() that waits for one, and then draining
    // for a write that waits for room.
    const auto release = [&fifo] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        char sink[4096];
        for (int i = 0; i < 1000 && fd >= 0; ++i)
            (void)!::read(fd, sink, sizeof sink);
        if (fd >= 0) ::close(fd);
    };

    auto refused = std::async(std::launch::async,
                              [&] { return ReadingRecorder::open(fifo, ExistingFile::Replace); });
    if (refused.wait_for(kLimit) != std::future_status::ready) {
        ADD_FAILURE() << "opening a FIFO nobody reads blocked";
        release();
    }
    auto noReader = refused.get();
    ASSERT_TRUE(std::holds_alternative<RecorderError>(noReader));
    EXPECT_EQ(std::get<RecorderError>(noReader).kind, RecorderFault::Open);
    EXPECT_EQ(std::get<RecorderError>(noReader).message, "nobody is reading from this FIFO");

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto recorder = opened(fifo, ExistingFile::Replace);
    ASSERT_TRUE(recorder);
    auto filled = std::async(std::launch::async, [&]() -> std::optional<RecorderError> {
        for (long long n = 1; n <= kManyRows; ++n) {
            if (auto error = recorder->append(record(n, 1))) return error;
        }
        return std::nullopt;
    });
    if (filled.wait_for(kLimit) != std::future_status::ready) {
        ADD_FAILURE() << "a write to a full FIFO blocked";
        char sink[4096];
        while (filled.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            (void)!::read(reader, sink, sizeof sink);
    }
    const std::optional<RecorderError> full = filled.get();
    ::close(reader);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->kind, RecorderFault::Write);
    EXPECT_EQ(full->message, "the pipe is full: its reader has stopped reading");
    EXPECT_GT(recorder->rows(), 0);
    EXPECT_LT(recorder->rows(), kManyRows);
}

// A close that fails (here the descriptor went away underneath; on a network file system, a
// write the server refused late) is reported, not taken for a clean end.
TEST_F(RecorderFileTest, AFailedCloseIsReported) {
    const std::string file = path("closed.csv");
    auto recorder = opened(file, ExistingFile::Refuse);
    ASSERT_TRUE(recorder);
    ASSERT_FALSE(recorder->append(record(1, 1)));
    const int fd = test::descriptorOf(file);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::close(fd), 0);
    const std::optional<RecorderError> error = recorder->close();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, RecorderFault::Close);
    EXPECT_EQ(error->message, "Bad file descriptor");
    EXPECT_EQ(faultName(error->kind), "CloseError");
    // Closed once only, and nothing more is written.
    EXPECT_FALSE(recorder->close());
    EXPECT_TRUE(recorder->append(record(2, 2)));

    auto clean = opened(path("clean.csv"), ExistingFile::Refuse);
    ASSERT_TRUE(clean);
    EXPECT_FALSE(clean->close());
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
