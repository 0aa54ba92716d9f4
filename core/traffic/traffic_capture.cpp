/*
 * Collects the frames of each try in a pending entry, then stamps them with the try's result and
 * moves them to the buffer as one block. frame() fills the entry and outcome() completes, hands
 * over and frees it, so a try's frames must be reported before its outcome. Reconnects bypass this
 * and go straight to the buffer. Entries are matched by exchange id under one mutex, which lets
 * requests on several threads overlap.
 */
#include "core/traffic/traffic_capture.h"

#include <chrono>

#include "core/traffic/command_history.h"
#include "core/traffic/traffic_buffer.h"
#include "core/traffic/traffic_origin.h"
#include "core/traffic/traffic_summary.h"
#include "modbus/error_text.h"
#include "modbus/exception_code.h"
#include "modbus/frame_codec.h"

namespace nivo {
namespace {

constexpr const char* kAnswer = "answer";
constexpr const char* kLateSkipped = "late reply skipped";
constexpr const char* kDiscarded = "bytes discarded";
constexpr const char* kReconnected = "reconnected";
constexpr const char* kCrcMismatch = "CRC mismatch";
constexpr const char* kNotKept = "frames not kept";
// Frames held for one try until its outcome. The buffer's cap bounds what is kept once a try is
// over; this bounds a try a peer floods with stray frames (copies of a late reply) until its
// deadline. Far more than an honest try has: a request, its reply and a few strays.
constexpr size_t kMaxFramesPerTry = 64;

int64_t wallUsOf(const modbus::Stamp& at) {
    using std::chrono::duration_cast;
    return duration_cast<std::chrono::microseconds>(at.wall.time_since_epoch()).count();
}

TrafficRecord recordFor(const modbus::Exchange& x, const modbus::Stamp& at, TrafficKind kind) {
    using std::chrono::duration_cast;
    TrafficRecord r;
    r.exchange = x.id;
    r.attempt = x.attempt;
    r.monoNs = duration_cast<std::chrono::nanoseconds>(at.mono.time_since_epoch()).count();
    r.wallUs = wallUsOf(at);
    r.kind = kind;
    r.transport = x.transport;
    r.unit = x.unit;
    r.function = x.function;
    r.start = x.start;
    r.count = x.count;
    // Origin and run are not part of the exchange; they are whatever is current when the observer
    // is called.
    r.origin = currentTrafficOrigin();
    r.originRun = currentTrafficRun();
    r.peer = x.peer;
    return r;
}

}  // namespace

std::string outcomeText(const modbus::RequestResult& result, double timeoutS) {
    if (result.answered()) return kAnswer;
    // An exception response is not answered(), but it has no error() either, so it must be handled
    // before error() is read.
    if (result.errorResponse()) return modbus::exceptionText(*result.response().exceptionCode);
    const modbus::Error& e = result.error();
    switch (e.kind) {
        case modbus::ErrorKind::NoReply:
            return "time-out after " + modbus::secondsText(modbus::Seconds(timeoutS));
        case modbus::ErrorKind::CrcMismatch:
            return kCrcMismatch;
        // These kinds share the general text below. Listing them instead of using a default lets
        // the compiler warn when a kind is added.
        case modbus::ErrorKind::Timeout:
        case modbus::ErrorKind::CutShort:
        case modbus::ErrorKind::Framing:
        case modbus::ErrorKind::Connection:
        case modbus::ErrorKind::InvalidUnitId:
        case modbus::ErrorKind::InvalidArgument:
        case modbus::ErrorKind::InvalidSlaveId:
            break;
    }
    return modbus::errorText(e);
}

TrafficCapture::TrafficCapture(std::shared_ptr<TrafficBuffer> buffer,
                               std::shared_ptr<CommandHistory> history)
    : buffer_(std::move(buffer)), history_(std::move(history)) {}

TrafficCapture::Pending& TrafficCapture::pendingFor(uint64_t exchange) {
    Pending* free = nullptr;
    for (Pending& p : pending_) {
        if (p.exchange == exchange) return p;
        // The first free entry is only remembered, because the exchange's own entry may come later
        // in the list.
        if (p.exchange == 0 && free == nullptr) free = &p;
    }
    // Growing the list can move the entries, so a returned reference is good only while mutex_
    // stays held.
    if (free == nullptr) free = &pending_.emplace_back();
    free->exchange = exchange;
    return *free;
}

void TrafficCapture::frame(const modbus::FrameEvent& e) {
    // Built before locking, so copying the bytes does not hold up other threads.
    TrafficRecord r = recordFor(
        e.exchange, e.time,
        e.direction == modbus::Direction::Sent ? TrafficKind::Sent : TrafficKind::Received);
    r.note = e.note;
    r.bytes.assign(e.bytes.begin(), e.bytes.end());
    std::lock_guard lock(mutex_);
    Pending& pending = pendingFor(e.exchange.id);
    if (pending.records.size() < kMaxFramesPerTry) {
        pending.records.push_back(std::move(r));
        return;
    }
    // Full: the newest frame takes the last place, since it may yet be the try's answer; the
    // stray it replaces is only counted.
    pending.records.back() = std::move(r);
    ++pending.notKept;
}

void TrafficCapture::outcome(const modbus::OutcomeEvent& e) {
    const std::string text = outcomeText(e.result, e.exchange.timeoutS);
    // Exception responses count as failed too, although the station did reply.
    const bool failed = !e.result.answered();
    std::optional<modbus::ErrorKind> errorKind;
    std::optional<modbus::ExceptionCode> exceptionCode;
    if (e.result.raised()) errorKind = e.result.error().kind;
    if (e.result.errorResponse()) exceptionCode = e.result.response().exceptionCode;
    std::lock_guard lock(mutex_);
    // Creates an empty entry when no frame was reported for this try, which the next test relies
    // on.
    Pending& pending = pendingFor(e.exchange.id);
    std::vector<TrafficRecord>& records = pending.records;
    if (records.empty()) {
        // Nothing went out: refused before any traffic, or a try whose reconnect failed.
        TrafficRecord r = recordFor(e.exchange, e.time, TrafficKind::Event);
        r.event = TrafficEvent::Refused;
        records.push_back(std::move(r));
    }
    for (TrafficRecord& r : records) {
        // Only a received frame can be a stray; sent frames and events take the result of the try
        // itself.
        const bool stray = r.kind == TrafficKind::Received && r.note != modbus::FrameNote::Reply;
        if (stray) {
            r.outcome = r.note == modbus::FrameNote::Discarded ? kDiscarded : kLateSkipped;
            r.failed = true;
            continue;
        }
        r.outcome = text;
        r.failed = failed;
        r.errorKind = errorKind;
        r.exceptionCode = exceptionCode;
    }
    if (pending.notKept > 0) {
        // Made after the loop above so that it keeps its own outcome text. For 66 frames the block
        // becomes 63 records, this one, then the newest.
        TrafficRecord gap = recordFor(e.exchange, e.time, TrafficKind::Event);
        // Shown where the left-out frames were: just before the newest one.
        gap.monoNs = records.back().monoNs;
        gap.wallUs = records.back().wallUs;
        gap.event = TrafficEvent::FramesNotKept;
        gap.framesNotKept = pending.notKept;
        gap.outcome = kNotKept;
        gap.failed = true;
        records.insert(records.end() - 1, std::move(gap));
    }
    // Must precede the append, which moves the records out and leaves nothing to summarize.
    if (history_ && isCommandOrigin(records.front().origin)) noteCommandTry(e, records, text);
    // One append for the whole try gives its records consecutive numbers, even with other threads
    // appending.
    buffer_->append(std::span<TrafficRecord>(records));
    // clear() keeps the vector's capacity for the next request. Zeroing the id frees the entry,
    // and resetting notKept stops that request from inheriting a gap.
    records.clear();
    pending.exchange = 0;
    pending.notKept = 0;
}

void TrafficCapture::noteCommandTry(const modbus::OutcomeEvent& e,
                                    const std::vector<TrafficRecord>& records,
                                    const std::string& text) {
    const TrafficRecord& first = records.front();
    CommandTry t;
    t.run = first.originRun;
    t.command = first.origin;
    t.startWallUs = first.wallUs;
    t.endWallUs = wallUsOf(e.time);
    t.write = modbus::isWriteFunction(e.exchange.function);
    t.start = e.exchange.start;
    // When the try begins with an event instead, both texts stay empty, and the history then keeps
    // those of an earlier try.
    if (first.kind == TrafficKind::Sent) {
        t.summary = summarize(first);
        t.request = requestText(first);
    }
    t.outcome = text;
    t.answered = e.result.answered();
    if (t.answered) t.words = e.result.response().registers;
    history_->note(t);
}

// There is no outcome to wait for, so this skips the pending list and mutex_. Numbers are given on
// append, so the event comes before any frames still held for an open try.
void TrafficCapture::reconnect(const modbus::ReconnectEvent& e) {
    TrafficRecord r = recordFor(e.exchange, e.time, TrafficKind::Event);
    r.event = TrafficEvent::Reconnect;
    r.failed = e.failure.has_value();
    r.outcome = e.failure ? "reconnect failed: " + e.failure->message : kReconnected;
    std::vector<TrafficRecord> one;
    one.push_back(std::move(r));
    buffer_->append(std::move(one));
}

}  // namespace nivo
