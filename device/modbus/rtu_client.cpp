// Modbus RTU over a serial line. An RTU line has no transaction ids, so the client's defence
// against stale answers is timing: input is flushed before each request, a frame ends only at
// the length its function code implies, and after a time-out or a bad frame the line is drained
// until it has been quiet for an inter-frame gap.
#include <algorithm>
#include <utility>

#include "device/modbus/client_base.h"
#include "device/modbus/error_text.h"
#include "device/modbus/serial_line.h"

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
Expectation expect(const Request& req, std::span<const uint8_t> got) {
    if (got.size() < 2)
        return {};
    const uint8_t fn = got[1];
    const bool known = (fn & kExceptionBit) != 0 || fn == kFnReadHoldingRegisters ||
                       fn == kFnWriteMultipleRegisters;
    if (!known)
        return {FrameEnd::AtSilence, 0};
    if (fn == kFnReadHoldingRegisters && got.size() >= 3 &&
        got[2] != static_cast<size_t>(req.count) * 2) {
        return {FrameEnd::AtSilence, 0};
    }
    const auto length = rtuReplyLength(got);
    if (!length)
        return {};
    return {FrameEnd::AtLength, *length};
}

// Thread: one thread at a time (the device link or the scan worker that owns it).
class RtuClient final : public ClientBase {
  public:
    explicit RtuClient(SerialSettings s) : ClientBase(s.retries), settings_(std::move(s)) {}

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
        auto failed =
            line_.open(settings_.port, static_cast<unsigned>(settings_.baud), settings_.parity);
        setOpenError(failed);
        return !failed;
    }
    [[nodiscard]] bool isOpen() const override { return line_.isOpen(); }
    void close() override { line_.close(); }

  protected:
    [[nodiscard]] std::string peerName() const override { return settings_.port; }

    [[nodiscard]] Attempt attempt(const Request& req, uint8_t unit) override {
        // Whatever is waiting now answers nothing we are about to ask.
        if (const int err = line_.flushInput(); err != 0)
            return lost(errnoText(err));

        const Bytes frame = rtuFrame(unit, req.pdu);
        const IoOutcome sent =
            line_.writeAll(frame, Clock::now() + timeout() + transmission(frame.size()));
        if (sent.status == IoStatus::TimedOut) {
            return Attempt{Error{kind::kTimeout, "cannot send to " + settings_.port + " within " +
                                                     secondsText(settings_.response_timeout)},
                           true};
        }
        if (sent.status != IoStatus::Ok)
            return lost(errnoText(sent.error));

        // The request is still leaving the UART when write() returns. The reply has to start
        // within the time-out after that, and then gets the time it takes on the line.
        const auto firstByte = Clock::now() + transmission(frame.size()) + timeout();
        return receive(req, unit, firstByte, firstByte + transmission(rtuReplySize(req)));
    }

  private:
    [[nodiscard]] std::optional<Error> checkSettings() const {
        if (settings_.port.empty())
            return Error{kind::kInvalidArgument, "no serial port given"};
        if (settings_.baud <= 0) {
            return Error{kind::kInvalidArgument,
                         "baud rate " + std::to_string(settings_.baud) + " is not positive"};
        }
        if (settings_.data_bits != kSupportedDataBits ||
            settings_.stop_bits != kSupportedStopBits) {
            return Error{kind::kInvalidArgument, "only 8 data bits and 1 stop bit are supported"};
        }
        if (settings_.response_timeout.count() <= 0) {
            return Error{kind::kInvalidArgument, "response time-out must be positive"};
        }
        return std::nullopt;
    }

    [[nodiscard]] nanoseconds timeout() const {
        return std::chrono::duration_cast<nanoseconds>(settings_.response_timeout);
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

    // The adapter went away or the port failed: the descriptor is of no further use.
    [[nodiscard]] Attempt lost(const std::string& why) {
        line_.close();
        return Attempt{Error{kind::kConnection, "lost " + settings_.port + ": " + why}, true};
    }

    [[nodiscard]] Attempt fail(Error e, bool retry) {
        drain();
        return Attempt{std::move(e), retry};
    }

    [[nodiscard]] Attempt receive(const Request& req, uint8_t unit, Clock::time_point firstByte,
                                  Clock::time_point lastByte) {
        Bytes got;
        for (;;) {
            const Expectation want = expect(req, got);
            if (want.end == FrameEnd::AtLength && got.size() > want.length) {
                return fail(trailing(got.size() - want.length), false);
            }
            if (want.end == FrameEnd::AtLength && got.size() == want.length) {
                return finish(req, unit, std::move(got));
            }
            if (got.size() > kMaxRtuAduSize) {
                return fail(Error{kind::kFraming, "reply longer than any Modbus frame"}, false);
            }
            // Silence ends a frame only when its length can't be known; a reply that trickles in
            // (USB adapters deliver in chunks) is waited for up to the deadline.
            const bool silenceEnds = want.end == FrameEnd::AtSilence;
            const auto deadline = got.empty() ? firstByte : lastByte;
            const auto until = silenceEnds ? std::min(deadline, Clock::now() + gap()) : deadline;
            const IoOutcome r = line_.readSome(got, kReadChunk, until);
            if (r.status == IoStatus::Ok)
                continue;
            if (r.status != IoStatus::TimedOut)
                return lost(errnoText(r.error));
            if (silenceEnds)
                return fail(unexpectedShape(req, unit, got), false);
            // Quiet for the whole time-out: nothing to drain, and the next request flushes
            // whatever may still come.
            if (got.empty())
                return Attempt{silence(0, req), true};
            return fail(silence(got.size(), req), true);
        }
    }

    // A frame of the expected length: it must be followed by silence, then pass every check.
    [[nodiscard]] Attempt finish(const Request& req, uint8_t unit, Bytes frame) {
        Bytes extra;
        const IoOutcome r = line_.readSome(extra, kReadChunk, Clock::now() + gap());
        if (r.status == IoStatus::Ok)
            return fail(trailing(extra.size()), false);
        if (r.status == IoStatus::Failed)
            return lost(errnoText(r.error));
        RequestResult result = parseRtuReply(req, unit, frame);
        return Attempt{std::move(result), false};
    }

    // Only a reply of unexpected shape ends at silence; it cannot be a valid answer, and the
    // checks say what is wrong with it.
    [[nodiscard]] static Error unexpectedShape(const Request& req, uint8_t unit,
                                               const Bytes& frame) {
        RequestResult r = parseRtuReply(req, unit, frame);
        if (r.raised())
            return r.error();
        return Error{kind::kFraming, "reply of unexpected shape"};
    }

    [[nodiscard]] Error silence(size_t got, const Request& req) const {
        const std::string within = " within " + secondsText(settings_.response_timeout);
        if (got == 0)
            return Error{kind::kTimeout, "no reply" + within};
        return Error{kind::kFraming, "reply cut short: " + std::to_string(got) + " of " +
                                         std::to_string(rtuReplySize(req)) + " bytes" + within};
    }

    [[nodiscard]] static Error trailing(size_t extra) {
        return Error{kind::kFraming,
                     std::to_string(extra) + " unexpected bytes after the end of the reply"};
    }

    // Reads and drops bytes until the line has been quiet for a gap, so that the rest of a bad or
    // late reply can't be taken for the answer to the next request. Bounded by the time-out in
    // case the line never goes quiet.
    void drain() {
        if (!line_.isOpen())
            return;
        const auto bound = Clock::now() + timeout();
        Bytes sink;
        while (Clock::now() < bound) {
            sink.clear();
            const IoOutcome r =
                line_.readSome(sink, kReadChunk, std::min(bound, Clock::now() + gap()));
            if (r.status != IoStatus::Ok)
                return;
        }
    }

    SerialSettings settings_;
    SerialLine line_;
};

}  // namespace

std::unique_ptr<ModbusClient> makeSerialClient(SerialSettings settings) {
    return std::make_unique<RtuClient>(std::move(settings));
}

}  // namespace nivo::modbus
