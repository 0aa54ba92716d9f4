// How the system's own file faults end a recording on POSIX: a pipe whose reader goes away, and
// a close that fails because the descriptor was taken away underneath. Either stops the
// recording with a warning, never as a clean stop, while polling goes on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTest>

#include "tests/record/recording_fixture.h"
#include "tests/support/descriptors.h"

namespace nivo {
namespace {

using test::kInterval;
using test::kWaitMs;
using test::RecordingTest;

TEST_F(RecordingTest, APipeClosedUnderneathStopsTheRecordingAndPollingGoesOn) {
    const QString fifo = dir_.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(recording().start(fifo, ExistingFile::Replace));
    panel().onUpdateOnce();
    ASSERT_EQ(recording().rows(), 1);
    ::close(reader);  // the reader goes away

    panel().onScanRateChange(QString::fromLatin1(kInterval));
    panel().onKeepUpdating();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recording().active(); }, kWaitMs));
    EXPECT_TRUE(logHas(
        QStringLiteral("Recording failed: WriteError: Broken pipe; 1 rows saved in %1").arg(fifo)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t_.popups().boxes.empty(); }, kWaitMs));
    EXPECT_EQ(t_.popups().boxes[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(t_.popups().boxes[0].message,
              QStringLiteral("Recording stopped: Broken pipe\n1 rows saved in %1").arg(fifo));
    // Reads go on.
    const std::size_t seen = shown_.size();
    ASSERT_TRUE(waitForShown(seen + 3));
    EXPECT_TRUE(panel().keepUpdating());
    panel().onStop();
}

// A close that fails may have lost rows: "Stop Recording" then says so as a write error does,
// never "Recording stopped". The descriptor is taken away underneath to make close() fail.
TEST_F(RecordingTest, AFailedCloseIsReportedNotLoggedAsACleanStop) {
    ASSERT_TRUE(recording().start(csv_, ExistingFile::Refuse));
    panel().onUpdateOnce();
    ASSERT_EQ(recording().rows(), 1);
    const int fd = test::descriptorOf(csv_.toStdString());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::close(fd), 0);
    toolsAction(QStringLiteral("Stop Recording"))->trigger();
    EXPECT_FALSE(recording().active());
    EXPECT_TRUE(logHas(
        QStringLiteral("Recording failed: CloseError: Bad file descriptor; 1 rows saved in %1")
            .arg(csv_)));
    EXPECT_FALSE(
        t_.logLines().contains(QStringLiteral("Recording stopped: 1 rows in %1").arg(csv_)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t_.popups().boxes.empty(); }, kWaitMs));
    EXPECT_EQ(
        t_.popups().boxes[0].message,
        QStringLiteral("Recording stopped: Bad file descriptor\n1 rows saved in %1").arg(csv_));
}

}  // namespace
}  // namespace nivo
