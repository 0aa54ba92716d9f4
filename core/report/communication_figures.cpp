/*
 * Works out a run's link figures in one pass over its traffic records and a final tally. Each try
 * updates the state of its exchange and, when it failed, adds to the fault list; each good reply
 * is paired with the send of the same exchange and attempt to give a round trip. The exchanges are
 * then counted as requests, answered or failed by their last try. A send has to come before its
 * reply in the records, or that round trip is left out.
 */
#include "core/report/communication_figures.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "core/traffic/traffic_summary.h"
#include "modbus/exception_code.h"

namespace nivo::report {
namespace {

constexpr double kNsPerMs = 1e6;

// The key does double duty: faults are merged and looked up by it, so it must be unique among the
// rows.
struct KindName {
    modbus::ErrorKind kind;
    std::string_view key;
    std::string_view label;
};

// clang-format off
constexpr std::array<KindName, 9> kKindNames{{
    {modbus::ErrorKind::NoReply,         "no_reply",         "no reply"},
    {modbus::ErrorKind::Timeout,         "timeout",          "time-out"},
    {modbus::ErrorKind::CrcMismatch,     "crc_mismatch",     "CRC mismatch"},
    {modbus::ErrorKind::CutShort,        "cut_short",        "reply cut short"},
    {modbus::ErrorKind::Framing,         "framing",          "bad frame"},
    {modbus::ErrorKind::Connection,      "connection",       "connection lost"},
    {modbus::ErrorKind::InvalidUnitId,   "invalid_unit_id",  "invalid unit id"},
    {modbus::ErrorKind::InvalidArgument, "invalid_argument", "invalid setting"},
    {modbus::ErrorKind::InvalidSlaveId,  "invalid_slave_id", "invalid slave ID"},
}};
// clang-format on

const KindName* faultRow(modbus::ErrorKind kind) {
    const auto it = std::find_if(kKindNames.begin(), kKindNames.end(),
                                 [kind](const KindName& k) { return k.kind == kind; });
    // A kind without a row gives null: faultKindOf() then counts it as "other", and faultTries()
    // answers 0.
    return it == kKindNames.end() ? nullptr : &*it;
}

// A try: the frame sent, or the event of a request refused before any traffic. Each carries the
// try's outcome.
bool isTry(const TrafficRecord& r) {
    return r.kind == TrafficKind::Sent ||
           (r.kind == TrafficKind::Event && r.event == TrafficEvent::Refused);
}

struct Exchange {
    int tries = 0;
    // Below any attempt number from 0 up, so the first try seen sets the outcome.
    int lastAttempt = -1;
    bool answered = false;  // the last try's outcome
};

// Needs at least one value; takes a copy because sorting reorders it. 12, 30, 20, 14 sorts to 12,
// 14, 20, 30 and gives (14 + 20) / 2 = 17.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 == 1 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

}  // namespace

FaultCount faultKindOf(const TrafficRecord& r) {
    // An exception code wins over an error kind when a record has both.
    if (r.exceptionCode) {
        return {"exception_" + std::to_string(modbus::codeNumber(*r.exceptionCode)),
                modbus::exceptionText(*r.exceptionCode), 1};
    }
    if (const KindName* k = r.errorKind ? faultRow(*r.errorKind) : nullptr)
        return {std::string(k->key), std::string(k->label), 1};
    // Every unnamed failure shares this key, so the label shown is the outcome of the first one
    // met; later ones only raise its count.
    return {"other", r.outcome, 1};
}

int faultTries(const CommunicationFigures& figures, modbus::ErrorKind kind) {
    const KindName* name = faultRow(kind);
    if (name == nullptr) return 0;
    const auto it = std::find_if(figures.faults.begin(), figures.faults.end(),
                                 [name](const FaultCount& f) { return f.key == name->key; });
    return it == figures.faults.end() ? 0 : it->tries;
}

CommunicationFigures communicationFigures(std::span<const TrafficRecordPtr> records) {
    CommunicationFigures out;
    std::map<uint64_t, Exchange> exchanges;
    // The send time of each try, by exchange and attempt, for its reply's round trip.
    std::map<std::pair<uint64_t, int>, int64_t> sentAt;
    std::vector<double> roundTripsMs;
    for (const TrafficRecordPtr& p : records) {
        const TrafficRecord& r = *p;
        if (isTry(r)) {
            Exchange& x = exchanges[r.exchange];
            ++x.tries;
            // A try listed late with a lower attempt number cannot overwrite the outcome of a
            // later attempt.
            if (r.attempt >= x.lastAttempt) {
                x.lastAttempt = r.attempt;
                x.answered = !r.failed;
            }
            // A refused request was never sent, so it leaves no send time to measure from.
            if (r.kind == TrafficKind::Sent) sentAt[{r.exchange, r.attempt}] = r.monoNs;
            if (!r.failed) continue;
            FaultCount kind = faultKindOf(r);
            auto same = std::find_if(out.faults.begin(), out.faults.end(),
                                     [&kind](const FaultCount& f) { return f.key == kind.key; });
            if (same == out.faults.end()) {
                // The new entry already carries a count of 1, so adding it counts this try. Kinds
                // stay in the order they first occurred.
                out.faults.push_back(std::move(kind));
            } else {
                ++same->tries;
            }
            continue;
        }
        const bool reply = r.kind == TrafficKind::Received && r.note == modbus::FrameNote::Reply;
        if (!reply || r.failed) continue;
        const auto sent = sentAt.find({r.exchange, r.attempt});
        // 25,000,000 ns between send and reply is 25 ms. A reply whose send is not among the
        // records is skipped, not counted as zero.
        if (sent != sentAt.end()) roundTripsMs.push_back((r.monoNs - sent->second) / kNsPerMs);
    }
    for (const auto& [id, x] : exchanges) {
        ++out.requests;
        out.tries += x.tries;
        // An exchange is entered only by a try, so it has at least one and this is never negative:
        // 3 tries are 2 retries.
        out.retries += x.tries - 1;
        if (x.answered) {
            ++out.answered;
        } else {
            ++out.failed;
        }
    }
    out.roundTrips = static_cast<int>(roundTripsMs.size());
    if (!roundTripsMs.empty()) {
        out.roundTripMaxMs = *std::max_element(roundTripsMs.begin(), roundTripsMs.end());
        // Comes last because it moves the vector away; the count and the maximum must be taken
        // before.
        out.roundTripMedianMs = median(std::move(roundTripsMs));
    }
    return out;
}

}  // namespace nivo::report
