// Reads through the device link with their bookkeeping, against the simulated station.
#include <gtest/gtest.h>

#include "core/link/device_link.h"
#include "core/link/register_reads.h"
#include "sim/station.h"
#include "station/register_map.h"
#include "tests/support/app_fixture.h"
#include "tests/support/serial_pair.h"
#include "ui/display_fields.h"

namespace nivo {
namespace {

// Joins a simulated station on a TCP port to a whole test app. Tests call connect(), read through
// reader(), then compare the counters, lamp and log on the app's side with the requests the
// station received.
class ReadRegistersTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = station_.listenTcp();
        ASSERT_NE(port_, 0);
        // Stands in for the values display. The words are copied because a span doesn't own them,
        // and decoded_ stays empty as long as no read hands any on.
        t_.ctx().reader.setValuesDisplay([this](std::optional<std::span<const uint16_t>> words) {
            decoded_.assign(words->begin(), words->end());
        });
    }

    // The slave ID is text, as a user would type it, so a test can pass one that isn't a number. A
    // failed ASSERT here leaves this helper but not the test that called it.
    void connect(const std::string& slaveId = "42") { ASSERT_TRUE(t_.connectTcp(port_, slaveId)); }
    DeviceReader& reader() { return t_.ctx().reader; }
    QString field(Field key) { return t_.ctx().fields.get(key); }

    // Declared before t_, so the app is destroyed first, while the station it talks to still
    // exists.
    sim::Station station_;
    uint16_t port_ = 0;
    test::TestApp t_;
    std::vector<uint16_t> decoded_;
};

TEST_F(ReadRegistersTest, MeasurementReadCountsLogsAndHandsTheWordsOn) {
    connect();
    const ReadOutcome r = reader().readRegisters(ReadType::UpdateValues);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(decoded_.size(), station::kMeasBlockCount);
    // The display must get the very words of the response, unscaled and in the same order.
    EXPECT_EQ(decoded_, r.response->registers);
    EXPECT_EQ(field(Field::tries), "1");
    EXPECT_EQ(field(Field::success), "1");
    EXPECT_EQ(field(Field::failures), "0");
    EXPECT_EQ(reader().lamp(), Lamp::Green);
    EXPECT_EQ(t_.logLines(), QStringList{"Values updated successfully (try #1)"});

    const auto reqs = station_.requests();
    // The whole block comes in one request: function 3 (read holding registers) for 11 registers
    // from address 0.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].function, 3);
    EXPECT_EQ(reqs[0].address, 0);
    EXPECT_EQ(reqs[0].count, 11);
    EXPECT_EQ(reqs[0].unit, 42);
}

// Connecting works with such an ID; the read is what fails. Nothing is sent to the station, yet
// the link is closed as after a lost connection.
TEST_F(ReadRegistersTest, SlaveIdThatIsNotANumberFailsLikeATransportError) {
    connect("abc");
    EXPECT_FALSE(reader().readRegisters(ReadType::UpdateValues).ok);
    EXPECT_EQ(field(Field::tries), "1");  // counted before the slave ID is converted
    EXPECT_EQ(field(Field::failures), "1");
    EXPECT_EQ(field(Field::success), "0");
    EXPECT_EQ(reader().lamp(), Lamp::Red);
    EXPECT_FALSE(t_.ctx().link->isOpen());
    EXPECT_EQ(t_.logLines(),
              QStringList{"Failed - Modbus exception: InvalidSlaveId: slave ID 'abc' is not a "
                          "whole number"});
    EXPECT_TRUE(station_.requests().empty());
}

TEST_F(ReadRegistersTest, ExceptionResponseCountsAFailureButKeepsTheLinkAndWritesNoLine) {
    connect();
    // One refused register inside the block is enough to fail the whole read.
    station_.setExceptionFor(station::kRegTempCell, modbus::ExceptionCode::IllegalDataAddress);
    EXPECT_FALSE(reader().readRegisters(ReadType::UpdateValues).ok);
    EXPECT_EQ(field(Field::failures), "1");
    EXPECT_EQ(reader().lamp(), Lamp::Red);
    // An exception response is still an answer, which shows that the connection works, so the link
    // stays open.
    EXPECT_TRUE(t_.ctx().link->isOpen());
    EXPECT_TRUE(t_.logLines().isEmpty());
    EXPECT_TRUE(decoded_.empty());
}

TEST_F(ReadRegistersTest, FirmwareReadCountsOnlyItsFailure) {
    connect();
    const ReadOutcome ok = reader().readRegisters(ReadType::GetFwVersion);
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(ok.response->registers, std::vector<uint16_t>{40});
    // A successful firmware read leaves the lamp and the counters as they were; the failed one
    // below turns the lamp red and adds a failure, but no try.
    EXPECT_EQ(reader().lamp(), Lamp::Gray);
    EXPECT_EQ(field(Field::tries), "0");
    EXPECT_EQ(field(Field::failures), "0");

    sim::StationConfig old = station_.config();
    // With no firmware version configured, the station fails this read.
    old.firmware.reset();
    station_.setConfig(old);
    EXPECT_FALSE(reader().readRegisters(ReadType::GetFwVersion).ok);
    EXPECT_EQ(field(Field::tries), "0");
    EXPECT_EQ(field(Field::failures), "1");
    EXPECT_EQ(reader().lamp(), Lamp::Red);
}

TEST_F(ReadRegistersTest, ReadAfterATransportErrorReopensTheLink) {
    connect();
    station_.stopTcp();
    EXPECT_FALSE(reader().readRegisters(ReadType::UpdateValues).ok);
    EXPECT_FALSE(t_.ctx().link->isOpen());
    ASSERT_TRUE(t_.logLines().last().startsWith("Failed - Modbus exception: "));

    // The same port again, since the app reopens the link with the settings it already has.
    ASSERT_EQ(station_.listenTcp("127.0.0.1", port_), port_);
    // No connect() in between: the read itself has to reopen the link.
    EXPECT_TRUE(reader().readRegisters(ReadType::UpdateValues).ok);
    // Both reads count as tries, but only the second as a success.
    EXPECT_EQ(field(Field::tries), "2");
    EXPECT_EQ(field(Field::success), "1");
    EXPECT_EQ(reader().lamp(), Lamp::Green);
}

TEST(ReadRegistersRtuTest, MeasurementReadOverAPseudoTerminal) {
    // Declared first and so destroyed last, after the app and the station that use the line.
    test::PairHold hold;
    sim::Station station(sim::StationConfig{.unit = 250});
    const std::string pty = test::serveOverSerial(station, hold);
    ASSERT_FALSE(pty.empty());
    test::TestApp t;
    // The slave ID must match the station's unit of 250.
    ASSERT_TRUE(t.connectSerial(pty, "250"));
    EXPECT_TRUE(t.ctx().reader.readRegisters(ReadType::UpdateValues).ok);
    EXPECT_EQ(t.ctx().reader.lamp(), Lamp::Green);
    const auto reqs = station.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // Shows that the request went over the serial line and not over TCP.
    EXPECT_EQ(reqs[0].transport, "rtu");
    EXPECT_EQ(reqs[0].unit, 250);
}

}  // namespace
}  // namespace nivo
