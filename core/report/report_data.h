#pragma once
// A commissioning report as plain data: who checked which station where, how it was connected,
// its firmware, what the run's reads gave, how the link behaved during the run, the commands sent
// since start-up, and the checks with their verdicts. Built once by buildReport(); the JSON and
// HTML writers, the report window and its PDF only read it.
// Plain data, no threads of its own.
#include <QDateTime>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station/measurement_values.h"

namespace nivo::report {

// The version of the JSON's layout; raised whenever a member changes its meaning or goes away.
inline constexpr int kReportSchema = 1;

enum class Verdict : uint8_t { Pass, Warn, Fail };

// What the technician typed; shown as typed, never read as markup.
struct ReportFields {
    std::string site;
    std::string station;
    std::string technician;
    std::string notes;
};

// How the program was connected to the station during the run.
struct ConnectionSummary {
    enum class Transport : uint8_t { Unknown, Tcp, Rtu };
    Transport transport = Transport::Unknown;
    std::string host;  // TCP
    int port = 0;
    std::string device;  // RTU
    int baud = 0;
    std::string frame;  // "8-E-1"
    double timeoutS = 0;
    int retries = 0;  // extra sends after a failed try
    std::string slaveId;
};

struct FirmwareResult {
    std::optional<int> version;  // register 51 as answered
    std::string text;            // "Current firmware version: 40", or the old-firmware text
    std::string error;           // why the read gave no version ("" when it did)
};

// One measurement read of the run.
struct ReadSample {
    double elapsedS = 0;  // from the run's start to the read's start, by the run's clock
    QDateTime time;       // when the read started, with the UTC offset
    bool ok = false;
    long long tryNumber = 0;      // the "tries" counter as the read counted itself
    std::vector<uint16_t> words;  // the measurement block when answered
    std::string error;            // why not, when not
};

// One of the measured values over the run's answered reads.
struct ValueSummary {
    Value value = Value::CleanIrradiance;
    int count = 0;  // answered reads; the figures below are meaningless at 0
    double min = 0;
    double mean = 0;
    double max = 0;
    // With the decimals the value's register carries, the same in every figure ("-" without
    // a read): the panel's text of a whole number or a fixed value, hundredths where the panel
    // drops a trailing zero (25.30 °C).
    std::string minText;
    std::string meanText;
    std::string maxText;
    std::string lastText;  // the last answered read
};

// Failed tries of one kind: "no_reply" / "no reply", "exception_2" / "exception 2".
struct FaultCount {
    std::string key;
    std::string label;
    int tries = 0;
};

// The run's own requests, from the traffic capture.
struct CommunicationFigures {
    int requests = 0;
    int answered = 0;
    int failed = 0;                  // requests that got no answer after all their tries
    int tries = 0;                   // sends, retries included
    int retries = 0;                 // extra sends after a failed try
    std::vector<FaultCount> faults;  // every failed try by kind, retried ones included
    int roundTrips = 0;              // answered tries with a measured round trip
    double roundTripMedianMs = 0;
    double roundTripMaxMs = 0;
};

// One write of a command: a manual normalization has two (the apply code, then the value),
// each with its own tries.
struct CommandWriteEntry {
    QDateTime time;       // its first try
    std::string request;  // "Manual normalization Clean: 5, to register 6"
    int tries = 0;        // sends of this write, retries included
    bool acknowledged = false;
    std::string outcome;  // "acknowledged", "not acknowledged: time-out after 3 s", ...
};

// A station command sent since the program started.
struct CommandEntry {
    std::string command;  // "Night Sleep ON", "Manual normalization"
    QDateTime time;       // its first try
    std::string request;  // its last write: "Write Night Sleep ON: 1, to register 48"
    int tries = 0;        // writes sent, of all its writes
    bool acknowledged = false;
    std::string outcome;  // of the command: "acknowledged", "acknowledged, result 0: …", ...
    std::vector<CommandWriteEntry> writes;  // in the order sent
};

struct CheckResult {
    std::string key;        // "reads_answered"
    std::string title;      // "Every read answered"
    std::string threshold;  // "all 10 reads"
    std::string figure;     // what decided it: "10 of 10 answered"
    Verdict verdict = Verdict::Pass;
};

struct Report {
    int schema = kReportSchema;
    std::string programVersion;
    QDateTime createdAt;  // the run's start, local time with its UTC offset
    ReportFields fields;
    ConnectionSummary connection;
    FirmwareResult firmware;
    int readsPlanned = 0;
    double intervalS = 0;
    std::vector<ReadSample> reads;
    std::vector<ValueSummary> values;  // one per value, in the table's order
    CommunicationFigures communication;
    std::vector<CommandEntry> commands;  // oldest first
    size_t commandsDropped = 0;          // older runs the command history no longer holds
    std::vector<CheckResult> checks;
    Verdict verdict = Verdict::Pass;  // the worst of the checks
};

}  // namespace nivo::report
