// The station search on its own, with no window: the order of its probes, their times from the
// wire, what counts as a station, the confirming read, what it says, and its cancel; through a
// virtual line that garbles as UARTs do, and over a pty against the simulated station.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/discovery/discovery_loop.h"
#include "core/discovery/discovery_text.h"
#include "core/discovery/probe_clients.h"
#include "core/discovery/probe_order.h"
#include "core/discovery/probe_timing.h"
#include "core/link/link_settings.h"
#include "core/link/scan_worker.h"
#include "core/traffic/traffic_origin.h"
#include "modbus/transport/serial_line.h"
#include "sim/station.h"
#include "tests/core/virtual_uart_line.h"
#include "tests/support/serial_pair.h"

namespace nivo::discovery {
namespace {

using namespace std::chrono_literals;

const std::string kE{station::kFrame8E1};
const std::string kN{station::kFrame8N1};

Probe probe(int baud, const std::string& frame, int unit) {
    return Probe{LineSetting{baud, frame}, unit};
}

std::string shown(const Probe& p) {
    return probeText(p);
}

// ---------------------------------------------------------------------------------------------
// The order of the probes

struct OrderCase {
    const char* name;
    Probe typed;
    Sweep sweep;
    std::vector<Probe> first;  // the order begins with these
    size_t size;
};

TEST(ProbeOrder, TypedFirstThenDefaultsThenEverySettingFastestFirst) {
    const std::vector<OrderCase> cases = {
        {"the defaults typed",
         Probe{},
         Sweep::Quick,
         {probe(19200, kE, 42), probe(19200, kE, 1), probe(19200, kE, 247), probe(38400, kE, 42),
          probe(38400, kE, 1), probe(38400, kE, 247), probe(38400, kN, 42), probe(38400, kN, 1),
          probe(38400, kN, 247), probe(19200, kN, 42), probe(19200, kN, 1), probe(19200, kN, 247),
          probe(14400, kE, 42)},
         14 * 3},
        {"other settings typed",
         probe(9600, kN, 7),
         Sweep::Quick,
         {probe(9600, kN, 7), probe(19200, kE, 42), probe(9600, kN, 42), probe(9600, kN, 1),
          probe(9600, kN, 247), probe(19200, kE, 1), probe(19200, kE, 247), probe(19200, kE, 7),
          probe(38400, kE, 42), probe(38400, kE, 1), probe(38400, kE, 247), probe(38400, kE, 7),
          probe(38400, kN, 42)},
         14 * 4},
        {"a likely ID typed",
         probe(1200, kE, 1),
         Sweep::Quick,
         {probe(1200, kE, 1), probe(19200, kE, 42), probe(1200, kE, 42), probe(1200, kE, 247),
          probe(19200, kE, 1), probe(19200, kE, 247), probe(38400, kE, 42)},
         14 * 3},
        {"thorough: the quick probes, then every ID of the typed setting",
         probe(9600, kN, 7),
         Sweep::Thorough,
         {probe(9600, kN, 7), probe(19200, kE, 42), probe(9600, kN, 42), probe(9600, kN, 1)},
         14 * 255},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Probe> order = probeOrder(c.typed, c.sweep);
        ASSERT_EQ(order.size(), c.size);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(shown(order[i]), shown(c.first[i])) << "probe " << i;
        std::set<std::string> once;
        for (const Probe& p : order)
            EXPECT_TRUE(once.insert(shown(p)).second) << shown(p) << " twice";
    }

    // A thorough search goes on from where the quick one ends, setting by setting.
    const std::vector<Probe> quick = probeOrder(probe(9600, kN, 7), Sweep::Quick);
    const std::vector<Probe> thorough = probeOrder(probe(9600, kN, 7), Sweep::Thorough);
    EXPECT_TRUE(std::equal(quick.begin(), quick.end(), thorough.begin()));
    EXPECT_EQ(shown(thorough[quick.size()]), shown(probe(9600, kN, 2)));
    EXPECT_EQ(shown(thorough.back()), shown(probe(1200, kN, 255)));
}

TEST(ProbeOrder, SettingsGoFromTheTypedAndTheDefaultToTheSlowest) {
    std::vector<std::string> lines;
    for (const LineSetting& l : lineOrder(LineSetting{9600, kN}))
        lines.push_back(std::to_string(l.baud) + " " + l.frame);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "9600 8-N-1", "19200 8-E-1", "38400 8-E-1", "38400 8-N-1", "19200 8-N-1",
                         "14400 8-E-1", "14400 8-N-1", "9600 8-E-1", "4800 8-E-1", "4800 8-N-1",
                         "2400 8-E-1", "2400 8-N-1", "1200 8-E-1", "1200 8-N-1"}));
}

// ---------------------------------------------------------------------------------------------
// Times from the wire: 11 bits a character, an 8-byte request, a 7-byte reply, 3.5 characters
// of silence. The figures were worked out by hand.

TEST(ProbeTiming, FromTheWireAtEachBaudRate) {
    struct Case {
        int baud;
        double allowanceMs;
        double requestMs, replyMs, silenceMs, floorMs, timeoutMs;
    };
    const Case cases[] = {
        {19200, 100, 4.5833, 4.0104, 2.0052, 110.5990, 102.0052},
        {1200, 100, 73.3333, 64.1667, 32.0833, 269.5833, 132.0833},
        {38400, 100, 2.2917, 2.0052, 1.0026, 105.2995, 101.0026},
        {9600, 250, 9.1667, 8.0208, 4.0104, 271.1979, 254.0104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        const ProbeTiming t = probeTiming(c.baud, Seconds(c.allowanceMs / 1000));
        constexpr double kMs = 1000;
        constexpr double kNear = 1e-3;
        EXPECT_NEAR(t.request.count() * kMs, c.requestMs, kNear);
        EXPECT_NEAR(t.reply.count() * kMs, c.replyMs, kNear);
        EXPECT_NEAR(t.silence.count() * kMs, c.silenceMs, kNear);
        EXPECT_NEAR(t.floor().count() * kMs, c.floorMs, kNear);
        EXPECT_NEAR(t.responseTimeout().count() * kMs, c.timeoutMs, kNear);
    }
    // The quick search's worst case is the sum of its floors: 6 probes at each of the 7 rates.
    const std::vector<Probe> quick = probeOrder(Probe{}, Sweep::Quick);
    double sum = 0;
    for (const int baud : station::baudrates)
        sum += 6 * probeTiming(baud, kDefaultAllowance).floor().count();
    EXPECT_NEAR(floorOf(quick, kDefaultAllowance).count(), sum, 1e-9);
}

TEST(ProbeTiming, TimeLeftReads) {
    EXPECT_EQ(timeLeftText(Seconds(0.4)), "under 1 s");
    EXPECT_EQ(timeLeftText(Seconds(6.29)), "7 s");
    EXPECT_EQ(timeLeftText(Seconds(60)), "1 min");
    EXPECT_EQ(timeLeftText(Seconds(534.2)), "8 min 55 s");
}

// ---------------------------------------------------------------------------------------------
// What counts as a station

TEST(DiscoveryAnswers, AReplyOrAnExceptionCountsAFaultyReplyDoesNot) {
    using modbus::Error;
    using modbus::ErrorKind;
    EXPECT_TRUE(answeredProbe(modbus::Response{{900}, std::nullopt}));
    EXPECT_TRUE(answeredProbe(modbus::Response{{}, modbus::ExceptionCode::IllegalDataAddress}));
    for (const ErrorKind kind : {ErrorKind::NoReply, ErrorKind::CrcMismatch, ErrorKind::Framing,
                                 ErrorKind::CutShort, ErrorKind::Connection}) {
        EXPECT_FALSE(answeredProbe(Error{kind, "no station"})) << kindName(kind);
    }
}

// ---------------------------------------------------------------------------------------------
// Through a virtual line that garbles as UARTs do

struct VirtualRun {
    Outcome outcome;
    std::set<std::string> origins;  // the traffic origins the probes went out with
};

class VirtualLines {
public:
    explicit VirtualLines(std::shared_ptr<test::VirtualStation> station)
        : station_(std::move(station)) {}
    // Settings whose port will not open, as an adapter that can't run at a rate.
    std::set<int> refusedBauds;
    // After this many ports were made, none opens any more: the adapter was unplugged.
    std::optional<size_t> unpluggedAfter;

    VirtualRun run(const std::vector<Probe>& order) {
        VirtualRun run;
        modbus::WakeSignal cancel;
        const ClientFactory make = [&](const LineSetting& line, Seconds timeout) {
            run.origins.insert(currentTrafficOrigin());
            auto port = std::make_unique<test::VirtualUartLine>(station_, line);
            if (refusedBauds.count(line.baud) != 0) port->refuseOpen();
            if (unpluggedAfter && made_++ >= *unpluggedAfter) port->refuseOpen();
            return modbus::makeSerialClient(
                scanSerialClientSettings("virtual", line.baud, line.frame, timeout),
                std::move(port));
        };
        run.outcome = runDiscovery(order, kDefaultAllowance, make, cancel, {});
        return run;
    }

private:
    std::shared_ptr<test::VirtualStation> station_;
    size_t made_ = 0;
};

// Wherever the station is set, the search finds it there and nowhere else: no request at
// another baud rate or frame reaches it whole.
TEST(DiscoveryOverAVirtualLine, FindsTheStationAtItsOwnBaudRateAndFrameOnly) {
    const std::vector<Probe> order = probeOrder(Probe{}, Sweep::Quick);
    for (const int baud : station::baudrates) {
        for (const std::string_view frame : station::frameconfigs) {
            const LineSetting line{baud, std::string(frame)};
            SCOPED_TRACE(std::to_string(baud) + " " + line.frame);
            auto station = std::make_shared<test::VirtualStation>(test::VirtualStation{line, 1});
            const VirtualRun run = VirtualLines(station).run(order);
            ASSERT_TRUE(run.outcome.found);
            EXPECT_EQ(shown(*run.outcome.found), shown(Probe{line, 1}));
            EXPECT_EQ(foundText(*run.outcome.found),
                      "Found station 1 at " + std::to_string(baud) + " baud, " + line.frame);
            // Heard: the probes at its own setting up to the find, and the confirming read.
            size_t atItsSetting = 0;
            for (const Probe& p : order) {
                if (p.line == line) ++atItsSetting;
                if (p == *run.outcome.found) break;
            }
            EXPECT_EQ(static_cast<size_t>(station->heard), atItsSetting + 1);
            EXPECT_EQ(run.origins, std::set<std::string>{kOriginDiscover});
        }
    }
}

// One answer is not a find: it takes a second at the same settings.
TEST(DiscoveryOverAVirtualLine, AStationThatAnswersOnceIsNotAFind) {
    auto station = std::make_shared<test::VirtualStation>(
        test::VirtualStation{LineSetting{38400, kE}, 1, /*answersLeft=*/1});
    const std::vector<Probe> order = probeOrder(Probe{}, Sweep::Quick);
    const VirtualRun run = VirtualLines(station).run(order);
    EXPECT_FALSE(run.outcome.found);
    EXPECT_FALSE(run.outcome.cancelled);
    EXPECT_EQ(run.outcome.probes, order.size()) << "the search went on to the end";
}

TEST(DiscoveryOverAVirtualLine, SettingsThePortWillNotTakeAreSkippedAndNamed) {
    auto station =
        std::make_shared<test::VirtualStation>(test::VirtualStation{LineSetting{1200, kN}, 247});
    VirtualLines lines(station);
    lines.refusedBauds = {14400};
    const std::vector<Probe> order = probeOrder(Probe{}, Sweep::Quick);
    const VirtualRun run = lines.run(order);
    ASSERT_TRUE(run.outcome.found);
    EXPECT_EQ(shown(*run.outcome.found), shown(probe(1200, kN, 247)));
    ASSERT_EQ(run.outcome.skipped.size(), 2U);
    EXPECT_EQ(run.outcome.skipped[0].line, (LineSetting{14400, kE}));
    EXPECT_EQ(run.outcome.skipped[1].line, (LineSetting{14400, kN}));

    // A port that takes no setting at all is the port's fault, not the station's.
    VirtualLines none(station);
    none.refusedBauds = {station::baudrates.begin(), station::baudrates.end()};
    const VirtualRun nothing = none.run(order);
    EXPECT_TRUE(nothing.outcome.portFailed());
    EXPECT_EQ(nothing.outcome.probes, 0U);
    EXPECT_EQ(triedText("/dev/ttyUSB0", order, nothing.outcome),
              "Could not open /dev/ttyUSB0 for the search: cannot run at 19200 baud.");
}

// An adapter unplugged between two settings: the next setting's port does not open, and neither
// does the last one that did. That is no setting the port won't take: the search stops there.
TEST(DiscoveryOverAVirtualLine, APortGoneBetweenTwoSettingsEndsTheSearch) {
    auto station =
        std::make_shared<test::VirtualStation>(test::VirtualStation{LineSetting{1200, kN}, 247});
    VirtualLines lines(station);
    lines.unpluggedAfter = 1;  // the first setting's port only
    const std::vector<Probe> order = probeOrder(Probe{}, Sweep::Quick);
    const VirtualRun run = lines.run(order);
    EXPECT_FALSE(run.outcome.found);
    EXPECT_FALSE(run.outcome.cancelled);
    ASSERT_TRUE(run.outcome.lost.has_value());
    EXPECT_EQ(run.outcome.probes, 3U) << "the first setting's three";
    EXPECT_TRUE(run.outcome.skipped.empty()) << "no setting was refused: the port went";
    EXPECT_TRUE(run.outcome.portFailed());
    EXPECT_EQ(triedText("/dev/ttyUSB0", order, run.outcome),
              "Lost /dev/ttyUSB0 during the search, after 3 of 42 probes: " +
                  run.outcome.lost->message + ".");
}

// ---------------------------------------------------------------------------------------------
// What a search that found nothing says

TEST(DiscoveryText, SaysWhatWasTried) {
    const std::vector<Probe> quick = probeOrder(probe(9600, kN, 7), Sweep::Quick);
    Outcome none;
    none.probes = quick.size();
    EXPECT_EQ(triedText("/dev/ttyUSB0", quick, none),
              "No station answered on /dev/ttyUSB0.\n"
              "Tried 56 probes: 1200, 2400, 4800, 9600, 14400, 19200 and 38400 baud; 8-E-1 and "
              "8-N-1; slave IDs 7, 42, 1 and 247 at each.");

    const std::vector<Probe> thorough = probeOrder(Probe{}, Sweep::Thorough);
    Outcome skipped;
    skipped.probes = thorough.size() - 2 * 255;
    skipped.skipped = {{LineSetting{14400, kE}, modbus::Error{modbus::ErrorKind::Connection, "a"}},
                       {LineSetting{14400, kN}, modbus::Error{modbus::ErrorKind::Connection, "b"}}};
    EXPECT_EQ(triedText("/dev/ttyUSB0", thorough, skipped),
              "No station answered on /dev/ttyUSB0.\n"
              "Tried 3060 probes: 1200, 2400, 4800, 9600, 19200 and 38400 baud; 8-E-1 and 8-N-1; "
              "every slave ID from 1 to 255 at each.\n"
              "Not tried at 14400 baud, 8-E-1: a.\n"
              "Not tried at 14400 baud, 8-N-1: b.");

    Outcome cancelled;
    cancelled.probes = 3;
    cancelled.cancelled = true;
    EXPECT_EQ(triedText("/dev/ttyUSB0", quick, cancelled),
              "Cancelled after 3 of 56 probes on /dev/ttyUSB0.");
}

// ---------------------------------------------------------------------------------------------
// Over a pty (on Windows the COM pair) against the simulated station

// An exception is an answer: a station is there, whatever it thinks of register 0.
TEST(DiscoveryOverAPty, AStationAnsweringWithAnExceptionIsFound) {
    constexpr int kStationBaud = 2400;
    // Over the COM pair the station answers the first setting tried.
    constexpr int kFoundBaud = test::kSerialLineIsAPty ? kStationBaud : station::kDefaultBaud;
    test::PairHold hold;
    sim::Station station({.unit = 247});
    station.setExceptionFor(scan::kProbeRegister, modbus::ExceptionCode::IllegalDataAddress);
    const std::string pty = test::serveOverSerial(station, hold, kStationBaud);
    ASSERT_FALSE(pty.empty());
    const auto cancel = std::make_shared<modbus::WakeSignal>();
    const std::vector<Probe> order = probeOrder(Probe{}, Sweep::Quick);
    const Outcome outcome = runDiscovery(order, Seconds(test::kLineAllowanceMs / 1000.0),
                                         serialProbeClients(pty, cancel), *cancel, {});
    ASSERT_TRUE(outcome.found);
    EXPECT_EQ(outcome.found->line.baud, kFoundBaud);
    EXPECT_EQ(outcome.found->unit, 247);
    const auto log = station.requests();
    ASSERT_GE(log.size(), 2U);
    EXPECT_EQ(log[log.size() - 1].outcome, sim::kOutcomeException) << "the confirming read";
    EXPECT_EQ(log[log.size() - 2].outcome, sim::kOutcomeException);
}

// Cancel ends the search in the middle of a probe that would wait a minute for its answer, and
// lets go of the port.
TEST(DiscoveryOverAPty, CancelEndsAProbeAtOnce) {
    test::PairHold hold;
    sim::Station station;
    station.setSilentFor(std::chrono::minutes(10));
    const std::string pty = test::serveOverSerial(station, hold);
    ASSERT_FALSE(pty.empty());
    const auto cancel = std::make_shared<modbus::WakeSignal>();
    const std::vector<Probe> order = probeOrder(Probe{}, Sweep::Quick);
    auto search = std::async(std::launch::async, [&] {
        return runDiscovery(order, Seconds(60), serialProbeClients(pty, cancel), *cancel, {});
    });
    ASSERT_TRUE(station.waitForRequests(1, 10s));
    cancel->raise();
    ASSERT_EQ(search.wait_for(10s), std::future_status::ready) << "still waiting on the probe";
    const Outcome outcome = search.get();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.found);
    EXPECT_EQ(outcome.probes, 1U);
    modbus::SerialLine again(pty, station::kDefaultBaud, modbus::Parity::Even);
    EXPECT_FALSE(again.open(modbus::Clock::now()).has_value()) << "the port is free again";
}

// A pty that goes away in the middle of a probe, as an adapter pulled out: the search stops at
// once and says the port went, instead of going through the rest of its probes on a dead line.
TEST(DiscoveryOverAPty, APortThatGoesAwayInAProbeEndsTheSearch) {
    if (!test::kSerialLineIsAPty) GTEST_SKIP() << test::kNoPortGoingAway;
    constexpr size_t kGoneAt = 4;  // the second probe of the second setting
    sim::Station station;
    station.setSilentFor(std::chrono::minutes(10));
    const std::string pty = station.openPty();
    ASSERT_FALSE(pty.empty());
    const auto cancel = std::make_shared<modbus::WakeSignal>();
    const std::vector<Probe> order = probeOrder(Probe{}, Sweep::Quick);
    const Outcome outcome = runDiscovery(order, Seconds(0.02), serialProbeClients(pty, cancel),
                                         *cancel, [&station](const Progress& p) {
                                             if (p.index == kGoneAt) station.stopRtu();
                                         });
    EXPECT_FALSE(outcome.found);
    EXPECT_FALSE(outcome.cancelled);
    ASSERT_TRUE(outcome.lost.has_value());
    EXPECT_EQ(outcome.probes, kGoneAt + 1);
    EXPECT_TRUE(outcome.portFailed());
    const std::string text = triedText(pty, order, outcome);
    EXPECT_EQ(text.rfind("Lost " + pty + " during the search, after 5 of 42 probes: cannot open " +
                             pty + ": ",
                         0),
              0U)
        << text;
}

}  // namespace
}  // namespace nivo::discovery
