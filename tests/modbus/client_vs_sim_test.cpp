// End to end: our client against the station simulator over a real pty and a real socket. The
// scripted peer tests pin each fault down; here the question is whether the two programs that
// will meet in the field understand each other, faults included.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modbus/client.h"
#include "sim/station.h"
#include "tests/support/serial_pair.h"

namespace nivo::test {
namespace {

using modbus::RequestResult;

constexpr int kUnit = 42;
constexpr uint16_t kFirmware = 40;
constexpr uint16_t kFirmwareRegister = 51;
constexpr uint16_t kMeasurementCount = 11;
// How long a reply may take to arrive whole: a margin of the test, not a measure of the code. The
// split reply comes a byte at a time with a pause before each, and every pause stretches with the
// machine's load (a loaded one stretched the 26 pauses of an RTU reply past 0.3 s); a reply that
// arrives costs nothing of the margin, and only the faults that answer nothing wait it out.
constexpr modbus::Seconds kReplyLimit{2.0};

enum class Link { Rtu, Tcp };

// `hold` keeps the serial line the test's while the station serves it.
std::unique_ptr<modbus::ModbusClient> connect(sim::Station& station, Link link, PairHold& hold) {
    if (link == Link::Rtu) {
        modbus::SerialSettings s;
        s.port = serveOverSerial(station, hold);
        s.responseTimeout = kReplyLimit;
        return s.port.empty() ? nullptr : modbus::makeSerialClient(s);
    }
    modbus::TcpSettings s;
    s.host = "127.0.0.1";
    s.port = station.listenTcp();
    s.timeout = kReplyLimit;
    return s.port == 0 ? nullptr : modbus::makeTcpClient(s);
}

class ClientVsSimTest : public ::testing::TestWithParam<Link> {};

TEST_P(ClientVsSimTest, ReadsAndWritesTheStation) {
    sim::StationConfig cfg;
    cfg.firmware = kFirmware;
    PairHold hold;
    sim::Station station(cfg);
    auto client = connect(station, GetParam(), hold);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->open());

    const RequestResult block =
        client->request(modbus::readHoldingRegisters(0, kMeasurementCount), kUnit);
    ASSERT_TRUE(block.answered());
    EXPECT_EQ(block.response().registers.size(), kMeasurementCount);
    const RequestResult fw =
        client->request(modbus::readHoldingRegisters(kFirmwareRegister, 1), kUnit);
    ASSERT_TRUE(fw.answered());
    EXPECT_EQ(fw.response().registers, std::vector<uint16_t>{kFirmware});

    // Another unit id: the station stays silent, as a real one on a shared bus does.
    const RequestResult other = client->request(modbus::readHoldingRegisters(0, 1), kUnit + 1);
    ASSERT_TRUE(other.raised());
    EXPECT_EQ(other.error().kind, modbus::ErrorKind::NoReply);
}

// Faults that exist on one transport only leave the other transport's reply intact, and a reply
// split byte by byte is still a reply. On TCP the MBAP length delimits the reply, so junk after it
// does not spoil it (it is dropped before the next request).
bool leavesAnAnswer(sim::Fault f, Link link) {
    if (f == sim::Fault::SplitBytes) return true;
    if (link == Link::Tcp) return f == sim::Fault::BadCrc || f == sim::Fault::TrailingBytes;
    return f == sim::Fault::WrongTransaction || f == sim::Fault::WrongProtocol ||
           f == sim::Fault::BadMbapLength;
}

// Every fault the simulator makes ends as an error or an answer as above, never as wrong data,
// and the request after it is answered.
TEST_P(ClientVsSimTest, SurvivesEveryFaultTheSimulatorMakes) {
    PairHold hold;
    sim::Station station;
    auto client = connect(station, GetParam(), hold);
    ASSERT_TRUE(client);
    const std::vector<sim::Fault> faults = {
        sim::Fault::Silent,        sim::Fault::Exception,      sim::Fault::Garbage,
        sim::Fault::Truncated,     sim::Fault::BadCrc,         sim::Fault::WrongUnit,
        sim::Fault::WrongFunction, sim::Fault::WrongByteCount, sim::Fault::WrongTransaction,
        sim::Fault::WrongProtocol, sim::Fault::BadMbapLength,  sim::Fault::TrailingBytes,
        sim::Fault::SplitBytes,    sim::Fault::DropConnection,
    };
    for (sim::Fault f : faults) {
        SCOPED_TRACE("fault " + std::to_string(static_cast<int>(f)));
        if (!client->isOpen()) {
            ASSERT_TRUE(client->open());
        }
        station.injectFault(f);
        const RequestResult faulty =
            client->request(modbus::readHoldingRegisters(0, kMeasurementCount), kUnit);
        EXPECT_EQ(faulty.answered(), leavesAnAnswer(f, GetParam()));
        if (!client->isOpen()) {
            ASSERT_TRUE(client->open());
        }
        const RequestResult next =
            client->request(modbus::readHoldingRegisters(0, kMeasurementCount), kUnit);
        ASSERT_TRUE(next.answered()) << (next.raised() ? next.error().message : "exception");
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ClientVsSimTest, ::testing::Values(Link::Rtu, Link::Tcp),
                         [](const auto& info) { return info.param == Link::Rtu ? "Rtu" : "Tcp"; });

}  // namespace
}  // namespace nivo::test
