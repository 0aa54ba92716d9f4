// Stations behind one address: their names, which share a connection, and a fleet read over a
// shared connection against the simulated station (which answers its own unit only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands/station_link.h"
#include "cli/options.h"
#include "sim/station.h"
#include "tests/cli/cli_process.h"

namespace nivo::cli {
namespace {

// Command lines are parsed into an Invocation, whose connection targetsOf turns into targets with
// a label and a unit; busesOf then groups those that share a connection. The first test checks
// this chain in-process, without a station, and the second runs the program against a simulated
// one to see the order of the reads. A command line given to invocationOf must parse: otherwise
// std::get throws and ends the test.
Invocation invocationOf(const std::vector<std::string>& args) {
    auto r = parseArguments(args);
    EXPECT_TRUE(std::holds_alternative<Invocation>(r));
    return std::get<Invocation>(r);
}

std::vector<std::string> labelsOf(const std::vector<Target>& targets) {
    std::vector<std::string> out;
    for (const Target& t : targets)
        out.push_back(t.label());
    return out;
}

TEST(CliStations, TheUnitIsPartOfTheNameWhenWrittenOrShared) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> labels;
        std::vector<int> units;
        std::vector<Bus> buses;
    };
    // A bus lists positions in the target list: {0, 2} means the first and third targets share a
    // connection. Port 502 and unit 42 are filled in where none is given, so "gw/1" and "gw:502"
    // meet on one bus. A --unit value alone does not enter the label, as "b:502" with unit 7
    // shows.
    const std::vector<Case> cases = {
        {{"--tcp", "a", "--tcp", "b:1502", "read"}, {"a:502", "b:1502"}, {42, 42}, {{0}, {1}}},
        {{"--tcp", "a/3", "--tcp", "b", "--unit", "7", "read"},
         {"a:502/3", "b:502"},
         {3, 7},
         {{0}, {1}}},
        // The second names no unit and takes the default, but shares the connection.
        {{"--tcp", "gw/1", "--tcp", "b", "--tcp", "gw:502", "read"},
         {"gw:502/1", "b:502", "gw:502/42"},
         {1, 42, 42},
         {{0, 2}, {1}}},
        {{"--serial", "/dev/ttyS0", "--unit", "5", "--unit", "6", "read"},
         {"/dev/ttyS0/5", "/dev/ttyS0/6"},
         {5, 6},
         {{0, 1}}},
        {{"--serial", "/dev/ttyS0", "--unit", "5", "read"}, {"/dev/ttyS0"}, {5}, {{0}}},
    };
    for (const Case& c : cases) {
        const std::vector<Target> targets = targetsOf(invocationOf(c.args).connection);
        EXPECT_EQ(labelsOf(targets), c.labels) << c.args[1];
        std::vector<int> units;
        for (const Target& t : targets)
            units.push_back(t.unit);
        EXPECT_EQ(units, c.units) << c.args[1];
        EXPECT_EQ(busesOf(targets), c.buses) << c.args[1];
        EXPECT_FALSE(duplicateStation(targets)) << c.args[1];
    }
    // Spelled differently, but both resolve to port 502 and unit 42, so they are one station named
    // twice.
    const auto twice = invocationOf({"--tcp", "gw/42", "--tcp", "gw", "read"});
    EXPECT_EQ(duplicateStation(targetsOf(twice.connection)), "gw:502/42");
}

TEST(CliStations, StationsSharingAConnectionAreReadOneAfterAnotherOnIt) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    // Unit 9 is not there: its read goes unanswered, and unit 42's, read after it, still answers.
    const test::CliEnd end = test::runCli({"--tcp", host + "/9", "--tcp", host + "/42", "--timeout",
                                           "1", "read", "--format", "json"});
    // One unanswered station is enough for status 3, though the other was read.
    EXPECT_EQ(end.status, 3) << end.err;
    const size_t failed = end.out.find("{\"host\":\"" + host + "/9\",\"ok\":false");
    const size_t answered = end.out.find("{\"host\":\"" + host + "/42\",\"ok\":true");
    ASSERT_NE(failed, std::string::npos) << end.out;
    ASSERT_NE(answered, std::string::npos) << end.out;
    EXPECT_LT(failed, answered) << "in the order of the command line, one after another";
    std::vector<int> units;
    for (const sim::RequestRecord& r : station.requests())
        units.push_back(r.unit);
    // front() and back() are undefined on an empty vector, so this check must stop the test. Only
    // the two ends are compared, which leaves room for repeated sends to the silent unit.
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units.back(), 42);
    EXPECT_EQ(units.front(), 9);
}

}  // namespace
}  // namespace nivo::cli
