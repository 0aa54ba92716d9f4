// The station's registers and commands as a client sees them over TCP; the transports
// themselves are covered in transport_test.cpp.
#include <gtest/gtest.h>

#include <functional>

#include "station/register_map.h"
#include "tests/sim/peers.h"

namespace nivo::sim::test {
namespace {

using namespace nivo::station;

// The address a default Station answers to, so the tests need not configure one.
constexpr uint8_t kUnit = kDefaultSlaveId;
constexpr uint16_t kFirmware = 40;

// Wraps a negative value into its two's complement register form: -5 becomes 65536 - 5 = 65531.
uint16_t word(int v) {
    return static_cast<uint16_t>(v);
}

class StationRegisters : public ::testing::Test {
protected:
    void SetUp() override {
        peer_ = attach(station_, Wire::Tcp);
        ASSERT_NE(peer_, nullptr);
    }
    // A missing reply gives nullopt, which equals no Answer, so the comparisons in the tests fail
    // on it too.
    std::optional<Answer> ask(const modbus::EncodedRequest& req) {
        return answerOf(peer_->ask(kUnit, req));
    }

    // Declared before the peer and so destroyed after it, as attach requires.
    Station station_;
    std::unique_ptr<Peer> peer_;
};

TEST_F(StationRegisters, MeasurementBlockHoldsPlausibleValues) {
    struct Range {
        uint16_t reg;
        int lo;
        int hi;
        bool isSigned;
    };
    // Bounds are inclusive and in raw register units. Equal bounds demand one exact value: both
    // normalization registers must read 0 on a station that was never normalized.
    const Range ranges[] = {
        {kRegIrradianceClean, 800, 1000, false},
        {kRegIrradianceSoiled, 700, 1000, false},
        {kRegCurrentClean, 50, 500, false},
        {kRegCurrentSoiled, 50, 500, false},
        {kRegSoilingLoss, 0, 1000, true},
        {kRegSoilingRatio, 9000, 10000, false},
        {kRegNormClean, 0, 0, true},
        {kRegNormSoiled, 0, 0, true},
        {kRegTempCell, 1500, 3500, true},
        {kRegTempPcb, 1500, 4000, true},
        {kRegLtoVoltage, 2000, 3000, false},
    };
    const auto answer = ask(readRequest(kMeasBlockStart, kMeasBlockCount));
    ASSERT_TRUE(answer);
    // Stops the test before a short reply could be indexed past its end.
    ASSERT_EQ(answer->words.size(), kMeasBlockCount);
    for (const Range& r : ranges) {
        // Indexing by register number works only for a block that starts at register 0.
        const uint16_t w = answer->words[r.reg];
        // Signed registers are reinterpreted before the comparison: 65436 counts as -100, not as a
        // value far above the upper bound.
        const int v = r.isSigned ? static_cast<int16_t>(w) : w;
        EXPECT_GE(v, r.lo) << "register " << r.reg;
        EXPECT_LE(v, r.hi) << "register " << r.reg;
    }
}

TEST_F(StationRegisters, SetRegPinsAComputedRegister) {
    // Both pinned values lie far outside the plausible ranges tested above, so a computed value
    // can't match them by chance. 32768 also has the top bit set and must come back unchanged.
    station_.setReg(kRegTempCell, 32768);
    station_.setReg(kRegIrradianceClean, 40000);
    const auto answer = ask(readRequest(kMeasBlockStart, kMeasBlockCount));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->words[kRegTempCell], 32768);
    EXPECT_EQ(answer->words[kRegIrradianceClean], 40000);
}

TEST_F(StationRegisters, SequenceModeCountsAnsweredReads) {
    station_.setConfig({.sequenceMode = true});
    for (uint16_t n = 1; n <= 3; ++n) {
        const auto answer = ask(readRequest(kMeasBlockStart, kMeasBlockCount));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->words[kRegIrradianceClean], n);
    }
    // Looking at the register directly is not an answered read, so the counter still stands at the
    // third.
    EXPECT_EQ(station_.reg(kRegIrradianceClean), 3);
}

// One request on a fresh station: what it answers, and which registers it left how.
struct RequestCase {
    // Also becomes part of the test's name, so it must be unique and consist of letters and
    // digits.
    const char* name;
    // Prepares the station before the peer connects; left empty, the station keeps its defaults.
    std::function<void(Station&)> setup;
    modbus::EncodedRequest request;
    Answer expected;
    // Register and value pairs, looked up in the station itself and not over Modbus. After a
    // refusal they show that nothing was written.
    std::vector<std::pair<uint16_t, uint16_t>> afterwards;
};

// Without arguments this is the answer to a write, whose reply carries no register words.
Answer ok(std::vector<uint16_t> words = {}) {
    return {std::move(words), 0};
}
// Takes the Modbus exception code: 2 for a bad address, 3 for a bad value, 4 for a device failure,
// 6 for a busy device.
Answer refused(int code) {
    return {{}, code};
}

// Keeps failure messages to the case's name; GoogleTest would otherwise dump the struct's raw
// bytes.
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class StationRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(StationRequests, AnswerAndEffect) {
    const RequestCase& c = GetParam();
    // A new station for each case, so that no case depends on what another one wrote. It is
    // declared before the peer in order to outlive it.
    Station station;
    if (c.setup) c.setup(station);
    const auto peer = attach(station, Wire::Tcp);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(answerOf(peer->ask(kUnit, c.request)), c.expected);
    for (const auto& [reg, value] : c.afterwards) {
        EXPECT_EQ(station.reg(reg), value) << "register " << reg;
    }
}

// Function 0x10, start address, a count of one register, then a byte count of 1 and a single data
// byte. One register takes two bytes, so the byte count fits the data but not the register count.
const Bytes kWriteByteCountTooSmall{0x10, 0x00, kRegNightSleep, 0x00, 0x01, 0x01, 0x00};
// Zero registers, a byte count of zero and no data: consistent in itself, but it asks for nothing.
const Bytes kWriteOfNone{0x10, 0x00, kRegNightSleep, 0x00, 0x00, 0x00};

// Words of a write land on consecutive registers: {17, 9600, 0, 100, code} from kRegSlaveAddress
// puts 9600 into the baud register. The read of 10 from 95 starts on existing registers and runs
// past the last one, up to 104. 126 is one more than the 125 registers Modbus allows in a read.
// ForcedException marks one register but reads a block of ten, so the exception has to strike a
// wider request too.
INSTANTIATE_TEST_SUITE_P(
    Table, StationRequests,
    ::testing::Values(
        RequestCase{"NightSleepOn", {}, writeRequest(kRegNightSleep, {kNightSleepOn}), ok(),
                    {{kRegNightSleep, kNightSleepOn}}},
        RequestCase{"NightSleepOff", [](Station& s) { s.setReg(kRegNightSleep, kNightSleepOn); },
                    writeRequest(kRegNightSleep, {kNightSleepOff}), ok(),
                    {{kRegNightSleep, kNightSleepOff}}},
        RequestCase{"NightSleepTwoRefused", {}, writeRequest(kRegNightSleep, {2}), refused(3),
                    {{kRegNightSleep, kNightSleepOff}}},
        RequestCase{"CellularOnly", {},
                    writeRequest(kRegCommMode, {kCommModeCellularOnly, kModeApplyCode}), ok(),
                    {{kRegCommMode, kCommModeCellularOnly}, {kRegCommand, kModeApplyCode}}},
        RequestCase{"ModbusOnly",
                    [](Station& s) { s.setReg(kRegCommMode, kCommModeCellularOnly); },
                    writeRequest(kRegCommMode, {kCommModeModbusOnly, kModeApplyCode}), ok(),
                    {{kRegCommMode, kCommModeModbusOnly}}},
        RequestCase{"ModeFiveRefused", {}, writeRequest(kRegCommMode, {5, kModeApplyCode}),
                    refused(3), {{kRegCommMode, kCommModeModbusOnly}}},
        RequestCase{"ModbusConfig", {}, writeRequest(kRegSlaveAddress, {17, 9600, 0, 100,
                                                                        kConfigApplyCode}),
                    ok(), {{kRegSlaveAddress, 17}, {kRegBaudRate, 9600}, {kRegFrameCode, 0}}},
        RequestCase{"ModbusConfigUnlistedBaudWritesNothing", {},
                    writeRequest(kRegSlaveAddress, {17, 12345, 0, 100, kConfigApplyCode}),
                    refused(3), {{kRegSlaveAddress, kUnit}, {kRegBaudRate, kDefaultBaud}}},
        RequestCase{"ModbusConfigFrameCodeThreeRefused", {},
                    writeRequest(kRegSlaveAddress, {17, 9600, 3, 100, kConfigApplyCode}),
                    refused(3), {{kRegSlaveAddress, kUnit}}},
        RequestCase{"UnknownCommandCode", {}, writeRequest(kRegCommand, {0x1234}), refused(3),
                    {}},
        RequestCase{"MeasuredRegisterIsReadOnly", {}, writeRequest(kRegIrradianceClean, {1}),
                    refused(2), {}},
        RequestCase{"ReadPastTheLastRegister", {}, readRequest(95, 10), refused(2), {}},
        RequestCase{"RegisterHundredDoesNotExist", {}, writeRequest(100, {1}), refused(2), {}},
        RequestCase{"ReadOf126", {}, rawRequest({0x03, 0, 0, 0, 126}), refused(3), {}},
        RequestCase{"ReadOfNone", {}, rawRequest({0x03, 0, 0, 0, 0}), refused(3), {}},
        RequestCase{"WriteOfNone", {}, rawRequest(kWriteOfNone), refused(3), {}},
        RequestCase{"ByteCountDisagreesWithCount", {}, rawRequest(kWriteByteCountTooSmall),
                    refused(3), {{kRegNightSleep, kNightSleepOff}}},
        RequestCase{"ForcedException", [](Station& s) { s.setExceptionFor(kRegNightSleep, modbus::ExceptionCode::ServerDeviceFailure); },
                    readRequest(kRegSlaveAddress, 10), refused(4), {}},
        RequestCase{"ForcedExceptionCleared",
                    [](Station& s) {
                        s.setExceptionFor(kRegNightSleep, modbus::ExceptionCode::ServerDeviceFailure);
                        // nullopt lifts the exception set just above, so the read must get the
                        // ordinary value again.
                        s.setExceptionFor(kRegNightSleep, std::nullopt);
                    },
                    readRequest(kRegNightSleep, 1), ok({kNightSleepOff}), {}},
        RequestCase{"Firmware", {}, readRequest(kRegFirmwareVersion, 1), ok({kFirmware}), {}},
        RequestCase{"OldFirmware", [](Station& s) { s.setConfig({.firmware = std::nullopt}); },
                    readRequest(kRegFirmwareVersion, 1), refused(2), {}},
        RequestCase{"NoNormalizationYet", {}, readRequest(kRegAutoNormResult, 1), ok({0}), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StationRegisters, ConfigWriteKeepsTheStationsOwnUnitId) {
    ASSERT_EQ(ask(writeRequest(kRegSlaveAddress, {17, 9600, 0, 100, kConfigApplyCode})), ok());
    // The register shows the new address 17, yet this read is still sent to kUnit. A station that
    // had moved to 17 would leave it unanswered.
    EXPECT_EQ(ask(readRequest(kRegSlaveAddress, 1)), ok({17}));
    EXPECT_EQ(station_.config().unit, kUnit);
}

// The two-step manual normalization, and every way a value write without its permission fails.
TEST_F(StationRegisters, ManualNormalizationNeedsTheCodeRightBefore) {
    struct Step {
        uint16_t reg;
        int value;
        Answer expected;
    };
    // The order matters: the steps run on one station, and each depends on the permission the one
    // before it left behind.
    const Step steps[] = {
        {kRegNormClean, 5, refused(3)},          // no permission yet
        {kRegCommand, kManualNormCode, ok()},    //
        {kRegNormClean, -5, ok()},               // the one allowed write
        {kRegNormClean, 3, refused(3)},          // permission used up
        {kRegCommand, kManualNormCode, ok()},    //
        {kRegNightSleep, kNightSleepOn, ok()},   // another write in between...
        {kRegNormSoiled, 4, refused(3)},         // ...uses it up as well
        {kRegCommand, kManualNormCode, ok()},    //
        {kRegNormSoiled, 31, refused(3)},        // out of range
        {kRegCommand, kManualNormCode, ok()},    //
        {kRegNormSoiled, kManualNormMin, ok()},  // lowest value
    };
    for (const Step& s : steps) {
        // Names the step in a failure message, since the steps share the same EXPECT line.
        SCOPED_TRACE(::testing::Message() << "write " << s.value << " to " << s.reg);
        EXPECT_EQ(ask(writeRequest(s.reg, {word(s.value)})), s.expected);
    }
    // Reads both normalization registers at once. They must hold the two accepted writes, -5 and
    // the minimum; the refused 3, 4 and 31 left no trace.
    EXPECT_EQ(ask(readRequest(kRegNormClean, 2)), ok({word(-5), word(kManualNormMin)}));
}

TEST_F(StationRegisters, AutoNormalizationIsBusyUntilItsDelayHasPassed) {
    // An hour is far longer than the test runs, so the busy answer can't lapse on a slow machine.
    station_.setConfig(
        {.autoNormCode = kAutoNormFailedSunlight, .autoNormDelay = std::chrono::hours(1)});
    EXPECT_EQ(ask(readRequest(kRegAutoNormResult, 1)), ok({0}));
    EXPECT_EQ(ask(writeRequest(kRegCommand, {kAutoNormCode})), ok());
    EXPECT_EQ(ask(readRequest(kRegAutoNormResult, 1)), refused(6));
    // This config leaves the delay at its default, and the pending result is expected at once: the
    // delay isn't fixed when the command arrives. The result code is given again because the
    // struct is built anew.
    station_.setConfig({.autoNormCode = kAutoNormFailedSunlight});
    EXPECT_EQ(ask(readRequest(kRegAutoNormResult, 1)), ok({kAutoNormFailedSunlight}));
}

TEST_F(StationRegisters, SilentStationIgnoresRequestsUntilTheTimeIsUp) {
    station_.setSilentFor(std::chrono::hours(1));
    // send and not ask, which would wait out the whole deadline for a reply that isn't coming.
    peer_->send(kUnit, writeRequest(kRegNightSleep, {kNightSleepOn}).pdu);
    // The silence may end only once the station has taken the request in; otherwise it could meet
    // the write after the silence and answer it.
    ASSERT_TRUE(station_.waitForRequests(1, kDeadline));
    station_.setSilentFor(std::chrono::milliseconds(0));
    // The first reply that arrives answers the second request: the first got none.
    EXPECT_EQ(ask(readRequest(kRegNightSleep, 1)), ok({kNightSleepOff}));
    EXPECT_EQ(station_.requests().at(0).outcome, kOutcomeIgnored);
}

}  // namespace
}  // namespace nivo::sim::test
