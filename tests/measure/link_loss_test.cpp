// Continuous reading while the station goes away and comes back: over TCP the server is killed
// and restarted on its port; over a serial line the pty is closed and a new one takes its place
// under the same device name, as an adapter pulled and plugged in again. The program counts the
// failures, shows them, never shows an old value as new, and reads again by itself.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "core/link/device_link.h"
#include "core/link/register_reads.h"
#include "measure/measurement_panel.h"
#include "sim/station.h"
#include "tests/support/app_fixture.h"
#include "tests/support/serial_pair.h"
#include "ui/display_fields.h"

namespace nivo {
namespace {

constexpr int kWaitMs = 10000;
constexpr double kLinkTimeoutS = 0.3;
constexpr double kInterval = 0.5;
constexpr int kOutageReads = 3;

enum class Transport { Tcp, Pty };

class LinkLossTest : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        if (GetParam() == Transport::Pty && !test::kSerialLineIsAPty) {
            GTEST_SKIP() << test::kNoPortGoingAway;
        }
        ASSERT_TRUE(dir_.isValid());
        sim::StationConfig cfg;
        cfg.sequenceMode = true;  // every answer differs from the one before
        station_ = std::make_unique<sim::Station>(cfg);
        ASSERT_TRUE(bringStationUp());
        const bool connected = GetParam() == Transport::Tcp
                                   ? t_.connectTcp(port_, "42", kLinkTimeoutS)
                                   : t_.connectSerial(devicePath(), "42", 19200, kLinkTimeoutS);
        ASSERT_TRUE(connected);
    }

    std::string devicePath() const { return dir_.filePath("ttyNIVO").toStdString(); }

    bool bringStationUp() {
        if (GetParam() == Transport::Tcp) {
            port_ = station_->listenTcp("127.0.0.1", port_);
            return port_ != 0;
        }
        // The device name stays; the pty behind it is new.
        const std::string pts = station_->openPty();
        if (pts.empty()) return false;
        std::error_code ec;
        std::filesystem::remove(devicePath(), ec);
        std::filesystem::create_symlink(pts, devicePath(), ec);
        return !ec;
    }
    void takeStationDown() {
        if (GetParam() == Transport::Tcp) {
            station_->stopTcp();
        } else {
            station_->stopRtu();
        }
    }

    MeasurementPanel& panel() { return t_.app().measurement(); }
    QString field(Field key) { return t_.ctx().fields.get(key); }
    int count(Field key) { return field(key).toInt(); }
    QString latestAnswer() { return QString::number(station_->reg(0)); }

    // Moves the panel's clock on by one interval at a time until `done`.
    bool pollUntil(const std::function<bool()>& done) {
        return QTest::qWaitFor(
            [&] {
                t_.clock().advance(Seconds(kInterval));
                return done();
            },
            kWaitMs);
    }

    QTemporaryDir dir_;
    std::unique_ptr<sim::Station> station_;
    uint16_t port_ = 0;
    test::TestApp t_;
};

TEST_P(LinkLossTest, FailuresWhileTheStationIsGoneThenValuesAgainWithoutUserAction) {
    panel().onScanRateChange(QString::number(kInterval));
    panel().onKeepUpdating();
    ASSERT_TRUE(pollUntil([&] { return count(Field::success) >= 3; }));
    ASSERT_EQ(field(Field::gC), latestAnswer());

    // Reads run on the GUI thread, so none is in flight while the test changes the station.
    takeStationDown();
    const QString shown = field(Field::gC);
    const int failures = count(Field::failures);
    const int successes = count(Field::success);
    const qsizetype lines = t_.logLines().size();
    ASSERT_TRUE(pollUntil([&] { return count(Field::failures) >= failures + kOutageReads; }));
    EXPECT_EQ(panel().lampColor(), "red");
    EXPECT_TRUE(panel().keepUpdating());
    EXPECT_EQ(count(Field::success), successes);
    EXPECT_EQ(field(Field::gC), shown);  // the last answer stays; nothing new is made up
    const QStringList outage = t_.logLines().mid(lines);
    ASSERT_GE(outage.size(), kOutageReads);
    for (const QString& line : outage) {
        EXPECT_TRUE(line.startsWith("Failed - Modbus exception: ")) << line.toStdString();
    }

    ASSERT_TRUE(bringStationUp());
    const int failuresBeforeReturn = count(Field::failures);
    ASSERT_TRUE(pollUntil([&] { return count(Field::success) > successes; }));
    EXPECT_EQ(count(Field::failures), failuresBeforeReturn);  // the first read got through
    EXPECT_EQ(panel().lampColor(), "green");
    EXPECT_EQ(field(Field::gC), latestAnswer());
    EXPECT_EQ(t_.logLines().back(),
              QStringLiteral("Values updated successfully (try #%1)").arg(count(Field::tries)));

    ASSERT_TRUE(pollUntil([&] { return count(Field::success) >= successes + 3; }));
    EXPECT_EQ(field(Field::gC), latestAnswer());
    EXPECT_EQ(count(Field::tries), count(Field::success) + count(Field::failures));
    panel().onStop();
}

INSTANTIATE_TEST_SUITE_P(Transports, LinkLossTest,
                         ::testing::Values(Transport::Tcp, Transport::Pty), [](const auto& info) {
                             return info.param == Transport::Tcp ? "Tcp" : "Pty";
                         });

}  // namespace
}  // namespace nivo
