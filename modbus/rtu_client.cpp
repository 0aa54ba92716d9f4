// Modbus RTU over a serial line. An RTU line has no transaction ids, so the client's defence
// against stale answers is timing: a frame ends only at the length its function code implies;
// every request goes out only after the line has been quiet for the 3.5-character gap; and after
// a time-out, a bad frame or bytes trailing a reply, the line must stay quiet for a settle
// window before the next request, so that a late reply still on its way is read and dropped
// instead of being taken for the next answer.
//
// The settle window is 200 ms by default (never less than the gap). Requests block their caller
// (the GUI thread for measurement reads), so the window is added to every failed request: with the
// program's 0.5 s time-out a silent station costs 0.7 s instead of 0.5 s. In return a reply up
// to 200 ms later than the time-out is caught. A reply later still can't be told from the answer
// to the next request: the station answers its requests in order, so the next read shows the
// previous request's values once, and its own answer then arrives during the read after it,
// which sees it as trailing bytes or takes it in turn; the first time-out or failure that lets
// the line settle ends the chain.
#include <algorithm>
#include <cerrno>
#include <utility>

#include "modbus/client_base.h"
#include "modbus/error_text.h"
#include "modbus/transport/byte_link.h"
#include "modbus/transport/serial_line.h"

namespace nivo::modbus {
namespace {

using std::chrono::nanoseconds;

constexpr int kStartBits = 1;
constexpr int kSupportedDataBits = 8;
constexpr int kSupportedStopBits = 1;
constexpr double kGapChars = 3.5;  // Modbus RTU: a frame ends after 3.5 character times of silence
// A floor for the gap: at high rates 3.5 characters are shorter than the scheduler's jitter.
constexpr nanoseconds kMinGap = std::chrono::milliseconds(2);
constexpr size_t kReadChunk = kMaxRtuAduSize;

// How the end of the reply is known from what has arrived so far.
enum class FrameEnd { NeedMore, AtLength, AtSilence };

struct Expectation {
    FrameEnd end = FrameEnd::NeedMore;
    size_t length = 0;  // for AtLength
};

// The function code gives the frame length. When the reply cannot be the one we asked for
// (unknown function, byte count other than requested), its length can't be trusted: read to the
// next silence and let the checks name the fault.
Expectation expect(const EncodedRequest& req, std::span<const uint8_t> got) {
    constexpr size_t kByteCountAt = 2;  // unit, function, byte count
    if (got.size() < 2) return {};
    const uint8_t fn = got[1];
    const ModbusFunction* f = modbusFunction(fn);
    if ((fn & kExceptionBit) == 0 && f == nullptr) return {FrameEnd::AtSilence, 0};
    if (f != nullptr && f->access == RegisterAccess::Read && got.size() > kByteCountAt &&
        got[kByteCountAt] != static_cast<size_t>(req.count) * 2) {
        return {FrameEnd::AtSilence, 0};
    }
    const auto length = rtuReplyLength(got);
    if (!length) return {};
    return {FrameEnd::AtLength, *length};
}

// Thread: one thread at a time (the device link or the scan worker that owns it).
class RtuClient final : public ClientBase {
public:
    RtuClient(SerialSettings s, std::unique_ptr<ByteLink> line)
        : ClientBase(s.retries, Transport::Rtu, s.responseTimeout.count()),
          settings_(std::move(s)),
          line_(std::move(line)) {}

    [[nodiscard]] bool open() override {
        // Already open: keep what we hold rather than let go of it for a moment.
        if (isOpen()) {
            setOpenError(std::nullopt);
            return true;
        }
        if (auto bad = checkSettings()) {
            setOpenError(std::move(bad));
            return false;
        }
        auto failed = line_->open(Clock::now() + timeout());
        setOpenError(failed);
        // What the line carried before we opened it is unknown: the first request waits a gap.
        lastActivity_ = Clock::now();
        return !failed;
    }
    [[nodiscard]] bool isOpen() const override { return line_->isOpen(); }
    void close() override { line_->close(); }

protected:
    [[nodiscard]] std::string peerName() const override { return settings_.port; }

    [[nodiscard]] Attempt attempt(const EncodedRequest& req, uint8_t unit) override {
        // Modbus RTU: a request starts only after 3.5 characters of silence, and whatever
        // arrives before then answers nothing we are about to ask.
        const Quiet before = waitQuiet(gap());
        if (before == Quiet::Lost) return lost(errnoText(lostErrno_));
        if (before == Quiet::Busy) {
            return Attempt{Error{ErrorKind::Timeout, settings_.port + " was not quiet for " +
                                                         secondsText(settings_.responseTimeout)},
                           true};
        }

        const Bytes frame = rtuFrame(unit, req.pdu);
        const Stamp sentAt = stampIfObserved();
        const IoOutcome sent =
            line_->writeAll(frame, Clock::now() + timeout() + transmission(frame.size()));
        // The request is still leaving the UART when the write returns.
        lastActivity_ = Clock::now() + transmission(frame.size());
        noteSent(std::span<const uint8_t>(frame).first(std::min(sent.bytes, frame.size())), sentAt);
        if (sent.status == IoStatus::TimedOut) {
            return fail(Error{ErrorKind::Timeout, "cannot send to " + settings_.port + " within " +
                                                      secondsText(settings_.responseTimeout)},
                        true);
        }
        if (sent.status != IoStatus::Ok) return lost(failureText(sent));

        // The reply has to start within the time-out after the request left; from its first
        // byte on, it gets the time it takes on the line (see receive()).
        return receive(req, unit, lastActivity_ + timeout());
    }

private:
    [[nodiscard]] std::optional<Error> checkSettings() const {
        if (settings_.port.empty())
            return Error{ErrorKind::InvalidArgument, "no serial port given"};
        if (settings_.baud <= 0) {
            return Error{ErrorKind::InvalidArgument,
                         "baud rate " + std::to_string(settings_.baud) + " is not positive"};
        }
        if (settings_.dataBits != kSupportedDataBits || settings_.stopBits != kSupportedStopBits) {
            return Error{ErrorKind::InvalidArgument,
                         "only 8 data bits and 1 stop bit are supported"};
        }
        if (settings_.responseTimeout.count() <= 0) {
            return Error{ErrorKind::InvalidArgument, "response time-out must be positive"};
        }
        if (settings_.settleWindow.count() < 0) {
            return Error{ErrorKind::InvalidArgument, "settle window must not be negative"};
        }
        if (settings_.adapterLatency.count() < 0) {
            return Error{ErrorKind::InvalidArgument, "adapter latency must not be negative"};
        }
        return std::nullopt;
    }

    [[nodiscard]] nanoseconds timeout() const {
        return std::chrono::duration_cast<nanoseconds>(settings_.responseTimeout);
    }

    [[nodiscard]] nanoseconds settleWindow() const {
        return std::chrono::duration_cast<nanoseconds>(settings_.settleWindow);
    }

    [[nodiscard]] int bitsPerChar() const {
        return kStartBits + kSupportedDataBits + (settings_.parity == Parity::None ? 0 : 1) +
               kSupportedStopBits;
    }

    [[nodiscard]] nanoseconds transmission(size_t bytes) const {
        const double secs = static_cast<double>(bytes) * bitsPerChar() / settings_.baud;
        return std::chrono::duration_cast<nanoseconds>(Seconds(secs));
    }

    [[nodiscard]] nanoseconds gap() const {
        const double secs = kGapChars * bitsPerChar() / settings_.baud;
        return std::max(kMinGap, std::chrono::duration_cast<nanoseconds>(Seconds(secs)));
    }

    // A line that ended without an errno (the serial line never does) is reported as an I/O error.
    [[nodiscard]] static std::string failureText(const IoOutcome& r) {
        return errnoText(r.error != 0 ? r.error : EIO);
    }

    // The adapter went away or the port failed: the descriptor is of no further use.
    [[nodiscard]] Attempt lost(const std::string& why) {
        line_->close();
        return Attempt{Error{ErrorKind::Connection, "lost " + settings_.port + ": " + why}, true};
    }

    // A failed request: the line must settle before the next one. A line that fails meanwhile
    // is closed; the error of the request stands.
    [[nodiscard]] Attempt fail(Error e, bool retry) {
        lastActivity_ = Clock::now();
        if (waitQuiet(std::max(gap(), settleWindow())) == Quiet::Lost) line_->close();
        return Attempt{std::move(e), retry};
    }

    // The reply as far as it came is reported whole, stamped with the arrival of its last chunk
    // (a USB adapter delivers a frame in pieces; a person reads it as one).
    [[nodiscard]] Attempt receive(const EncodedRequest& req, uint8_t unit,
                                  Clock::time_point firstByte) {
        Bytes got;
        Stamp lastChunk;
        Attempt a = collect(req, unit, got, lastChunk, firstByte);
        noteReceived(got, FrameNote::Reply, lastChunk);
        return a;
    }

    // When the last byte of a reply whose first byte came at `firstCame` must be in: its time on
    // the line and the adapter's latency after that first byte, so that a reply that starts just
    // before the time-out is not cut short. A reply that started early keeps at least its time
    // on the line after the time-out, as a slow line trickling it in needs.
    [[nodiscard]] Clock::time_point lastByteDeadline(const EncodedRequest& req,
                                                     Clock::time_point firstByteDeadline,
                                                     Clock::time_point firstCame) const {
        const nanoseconds onLine = transmission(rtuReplySize(req));
        const auto latency = std::chrono::duration_cast<nanoseconds>(settings_.adapterLatency);
        return std::max(firstByteDeadline + onLine, firstCame + onLine + latency);
    }

    [[nodiscard]] Attempt collect(const EncodedRequest& req, uint8_t unit, Bytes& got,
                                  Stamp& lastChunk, Clock::time_point firstByte) {
        Clock::time_point lastByte{};  // known once the first byte came
        for (;;) {
            const Expectation want = expect(req, got);
            if (want.end == FrameEnd::AtLength && got.size() > want.length) {
                Error extra = trailing(got.size() - want.length);
                if (observed()) [[unlikely]] {
                    // The frame and what came after it, told apart as the client saw them.
                    const auto cut = got.begin() + static_cast<std::ptrdiff_t>(want.length);
                    noteReceived({got.begin(), cut}, FrameNote::Reply, lastChunk);
                    noteReceived({cut, got.end()}, FrameNote::Discarded, lastChunk);
                    got.clear();
                }
                return fail(std::move(extra), false);
            }
            if (want.end == FrameEnd::AtLength && got.size() == want.length) {
                return finish(req, unit, got, lastChunk);
            }
            if (got.size() > kMaxRtuAduSize) {
                return fail(Error{ErrorKind::Framing, "reply longer than any Modbus frame"}, false);
            }
            // Silence ends a frame only when its length can't be known; a reply that trickles in
            // (USB adapters deliver in chunks) is waited for up to the deadline.
            const bool silenceEnds = want.end == FrameEnd::AtSilence;
            const auto deadline = got.empty() ? firstByte : lastByte;
            const auto until = silenceEnds ? std::min(deadline, Clock::now() + gap()) : deadline;
            const IoOutcome r = line_->readSome(got, kReadChunk, until);
            if (r.status == IoStatus::Ok) {
                if (got.size() == r.bytes)
                    lastByte = lastByteDeadline(req, firstByte, Clock::now());
                lastActivity_ = Clock::now();
                lastChunk = stampIfObserved();
                continue;
            }
            if (r.status != IoStatus::TimedOut) return lost(failureText(r));
            if (silenceEnds) return fail(unexpectedShape(req, unit, got), false);
            // Quiet for the whole time-out, or a reply cut short: its answer (or the rest of
            // it) may still be on its way.
            return fail(silence(got.size(), req), true);
        }
    }

    // A frame of the expected length: it must be followed by silence, then pass every check.
    // Trailing bytes are reported after the frame they followed, which is then reported already.
    [[nodiscard]] Attempt finish(const EncodedRequest& req, uint8_t unit, Bytes& frame,
                                 const Stamp& frameAt) {
        Bytes extra;
        const IoOutcome r = line_->readSome(extra, kReadChunk, Clock::now() + gap());
        if (r.status == IoStatus::Ok) {
            noteReceived(frame, FrameNote::Reply, frameAt);
            noteReceived(extra, FrameNote::Discarded, stampIfObserved());
            frame.clear();
            return fail(trailing(extra.size()), false);
        }
        if (r.status != IoStatus::TimedOut) return lost(failureText(r));
        RequestResult result = parseRtuReply(req, unit, frame);
        // A frame that fails its checks (CRC, unit, function, echo) is a failure like any other:
        // the station may still be answering, so the line settles before the next request.
        if (result.raised()) return fail(result.error(), false);
        return Attempt{std::move(result), false};
    }

    // Only a reply of unexpected shape ends at silence; it cannot be a valid answer, and the
    // checks say what is wrong with it.
    [[nodiscard]] static Error unexpectedShape(const EncodedRequest& req, uint8_t unit,
                                               const Bytes& frame) {
        RequestResult r = parseRtuReply(req, unit, frame);
        if (r.raised()) return r.error();
        return Error{ErrorKind::Framing, "reply of unexpected shape"};
    }

    [[nodiscard]] Error silence(size_t got, const EncodedRequest& req) const {
        const std::string within = " within " + secondsText(settings_.responseTimeout);
        if (got == 0) return Error{ErrorKind::NoReply, "no reply" + within};
        return Error{ErrorKind::CutShort, "reply cut short: " + std::to_string(got) + " of " +
                                              std::to_string(rtuReplySize(req)) + " bytes" +
                                              within};
    }

    [[nodiscard]] static Error trailing(size_t extra) {
        return Error{ErrorKind::Framing,
                     std::to_string(extra) + " unexpected bytes after the end of the reply"};
    }

    enum class Quiet { Yes, Busy, Lost };

    // Reads and drops bytes until nothing has arrived for `window` since the last activity on
    // the line. Busy when the line never went quiet within the time-out; Lost when it failed
    // (errno in lostErrno_).
    [[nodiscard]] Quiet waitQuiet(nanoseconds window) {
        const auto bound = Clock::now() + timeout();
        Bytes sink;
        for (;;) {
            sink.clear();
            // A window that ended already still checks once for bytes nobody has read.
            const IoOutcome r = line_->readSome(sink, kReadChunk, lastActivity_ + window);
            if (r.status == IoStatus::TimedOut) return Quiet::Yes;
            if (r.status != IoStatus::Ok) {
                lostErrno_ = r.error != 0 ? r.error : EIO;
                return Quiet::Lost;
            }
            lastActivity_ = Clock::now();
            noteReceived(sink, FrameNote::Discarded, stampIfObserved());
            if (lastActivity_ >= bound) return Quiet::Busy;
        }
    }

    SerialSettings settings_;
    std::unique_ptr<ByteLink> line_;
    // When the line last carried a byte, ours or the station's.
    Clock::time_point lastActivity_{};
    int lostErrno_ = 0;
};

}  // namespace

std::unique_ptr<ModbusClient> makeSerialClient(SerialSettings settings) {
    // A baud rate that isn't positive is refused by open() before the line is touched.
    auto line = std::make_unique<SerialLine>(
        settings.port, static_cast<unsigned>(std::max(settings.baud, 0)), settings.parity);
    return std::make_unique<RtuClient>(std::move(settings), std::move(line));
}

std::unique_ptr<ModbusClient> makeSerialClient(SerialSettings settings,
                                               std::unique_ptr<ByteLink> line) {
    return std::make_unique<RtuClient>(std::move(settings), std::move(line));
}

}  // namespace nivo::modbus
