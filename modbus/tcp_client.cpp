// Modbus TCP. Each request carries a fresh transaction id; a reply is believed only when its
// MBAP header matches the request. A late reply to an earlier request on this connection is
// skipped whole by its transaction id, also when it is still arriving as the next request goes
// out: bytes already waiting are kept, and only bytes that cannot start a reply to anything we
// sent are dropped. A stream whose next bytes can't be a reply to anything we sent has lost its
// place and is closed, so that nothing after it is misread. A peer that keeps sending (copies of
// an old reply, say) holds a request no longer than its deadline: every loop here ends there, or
// at a byte budget where no deadline applies yet.
#include <algorithm>
#include <utility>

#include "modbus/client_base.h"
#include "modbus/error_text.h"
#include "modbus/transport/byte_link.h"
#include "modbus/transport/host_resolver.h"
#include "modbus/transport/tcp_stream.h"

namespace nivo::modbus {
namespace {

using std::chrono::nanoseconds;

constexpr size_t kTransactionIds = 1U << 16U;
constexpr size_t kMbapProtocolAt = 2;
constexpr size_t kMbapLengthAt = 4;
constexpr unsigned kByteBits = 8;
constexpr unsigned kByteValues = 256;
// Bytes kept from before a request; beyond this the peer is flooding us and the oldest go.
constexpr size_t kMaxPending = 4 * kMaxTcpAduSize;
// Bytes taken from the socket before a request goes out: enough for every late reply a sane
// peer can have queued, and a bound on the time a flooding one can keep us there.
constexpr size_t kWaitingBudget = 2 * kMaxPending;

// Whether `id` went out on this connection before `next`, given `sent` ids went out before it.
// Ids wrap from 65535 to 0, so "before" is the distance back from `next`.
bool sentBefore(uint16_t id, uint16_t next, size_t sent) {
    const auto age = static_cast<uint16_t>(next - id);
    return age >= 1 && age <= sent;
}

// Thread: one thread at a time (the device link or the scan worker that owns it).
class TcpClient final : public ClientBase {
public:
    TcpClient(TcpSettings s, std::unique_ptr<ByteLink> stream)
        : ClientBase(s.retries, Transport::Tcp, s.timeout.count()),
          settings_(std::move(s)),
          where_(hostPortText(settings_.host, settings_.port)),
          stream_(std::move(stream)) {}

    [[nodiscard]] bool open() override {
        // Already open: keep what we hold rather than let go of it for a moment.
        if (isOpen()) {
            setOpenError(std::nullopt);
            return true;
        }
        if (settings_.timeout.count() <= 0) {
            setOpenError(Error{ErrorKind::InvalidArgument, "time-out must be positive"});
            return false;
        }
        close();
        auto failed = stream_->open(Clock::now() + timeout());
        setOpenError(failed);
        return !failed;
    }
    [[nodiscard]] bool isOpen() const override { return stream_->isOpen(); }
    void close() override {
        stream_->close();
        // A new connection starts clean: nothing received or sent on the old one counts.
        pending_.clear();
        sentOnConnection_ = 0;
    }

protected:
    [[nodiscard]] std::string peerName() const override { return where_; }

    [[nodiscard]] Attempt attempt(const EncodedRequest& req, uint8_t unit) override {
        // Bytes already waiting answer nothing we are about to ask, but a late reply among them
        // is kept whole for the transaction-id check to skip.
        if (auto failed = takeWaiting()) return std::move(*failed);
        dropForeignBytes();
        const uint16_t tid = nextTransaction_++;
        const Bytes adu = tcpFrame(tid, unit, req.pdu);
        const auto deadline = Clock::now() + timeout();
        const Stamp sentAt = stampIfObserved();
        const IoOutcome sent = stream_->writeAll(adu, deadline);
        noteSent(std::span<const uint8_t>(adu).first(std::min(sent.bytes, adu.size())), sentAt);
        if (sent.status == IoStatus::Closed || sent.status == IoStatus::Failed) {
            return lost("connection to " + where_ + " lost: " + errnoText(sent.error));
        }
        if (sent.status == IoStatus::TimedOut) {
            // Part of a request on the wire would make the peer misread what follows.
            if (sent.bytes > 0) close();
            return plainTimeout(ErrorKind::Timeout, "cannot send to " + where_ + " within " +
                                                        secondsText(settings_.timeout));
        }
        if (sentOnConnection_ < kTransactionIds) ++sentOnConnection_;
        return receive(req, unit, tid, deadline);
    }

private:
    [[nodiscard]] nanoseconds timeout() const {
        return std::chrono::duration_cast<nanoseconds>(settings_.timeout);
    }

    // Moves what has arrived since the last reply into `pending_`, without waiting, and no more
    // than the budget: a peer that never stops sending must not keep the request from going out.
    [[nodiscard]] std::optional<Attempt> takeWaiting() {
        for (size_t taken = 0; taken < kWaitingBudget;) {
            const IoOutcome r = stream_->readSome(pending_, kMaxTcpAduSize, Clock::now());
            if (r.status == IoStatus::TimedOut) break;
            taken += r.bytes;
            if (r.status == IoStatus::Closed) return lost("connection closed by " + where_);
            if (r.status == IoStatus::Failed)
                return lost("connection to " + where_ + " lost: " + errnoText(r.error));
            if (pending_.size() > kMaxPending) {
                pending_.erase(pending_.begin(), pending_.end() - kMaxPending);
            }
        }
        return std::nullopt;
    }

    // How the bytes at the front of `rest` relate to the replies we may still get.
    enum class Start { Foreign, Partial, Whole };

    // A reply of ours begins with the id of a request sent on this connection, protocol id 0
    // and a plausible length; so far as `rest` goes, it must agree with that.
    [[nodiscard]] Start startOf(std::span<const uint8_t> rest) const {
        const size_t sent = sentOnConnection_;
        const uint16_t next = nextTransaction_;
        if (rest.size() == 1) {
            const unsigned high = rest[0];
            for (unsigned low = 0; low < kByteValues; ++low) {
                if (sentBefore(static_cast<uint16_t>((high << kByteBits) | low), next, sent))
                    return Start::Partial;
            }
            return Start::Foreign;
        }
        const auto id = static_cast<uint16_t>((rest[0] << kByteBits) | rest[1]);
        if (!sentBefore(id, next, sent)) return Start::Foreign;
        for (size_t at = kMbapProtocolAt; at < kMbapLengthAt && at < rest.size(); ++at) {
            if (rest[at] != 0) return Start::Foreign;
        }
        if (rest.size() <= kMbapLengthAt) return Start::Partial;
        // Every plausible length fits in the low byte.
        if (rest[kMbapLengthAt] != 0) return Start::Foreign;
        if (rest.size() < kMbapSize - 1) return Start::Partial;
        Mbap h;
        h.length = rest[kMbapLengthAt + 1];
        if (!mbapLengthPlausible(h)) return Start::Foreign;
        return rest.size() >= kMbapSize - 1 + h.length ? Start::Whole : Start::Partial;
    }

    // Drops the waiting bytes that cannot start a reply to a request we sent, keeping whole late
    // replies and the beginning of one still arriving.
    void dropForeignBytes() {
        Bytes dropped;  // gathered only for an observer
        size_t at = 0;
        while (at < pending_.size()) {
            const auto rest = std::span<const uint8_t>(pending_).subspan(at);
            const Start start = startOf(rest);
            if (start == Start::Partial) break;  // the rest of it is still on its way
            if (start == Start::Whole) {
                at += kMbapSize - 1 + rest[kMbapLengthAt + 1];
                continue;
            }
            if (observed()) dropped.push_back(pending_[at]);
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(at));
        }
        noteReceived(dropped, FrameNote::Discarded, stampIfObserved());
    }

    // Takes `count` bytes for the reply being read into `into`, first from what was waiting.
    [[nodiscard]] IoOutcome readExact(Bytes& into, size_t count, Clock::time_point deadline) {
        const size_t base = into.size();
        const size_t early = std::min(count, pending_.size());
        into.insert(into.end(), pending_.begin(),
                    pending_.begin() + static_cast<std::ptrdiff_t>(early));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(early));
        while (into.size() - base < count) {
            Bytes chunk;
            const IoOutcome r = stream_->readSome(chunk, kMaxTcpAduSize, deadline);
            if (r.status != IoStatus::Ok) return IoOutcome{r.status, into.size() - base, r.error};
            // Whatever comes after this reply stays for the next read.
            const size_t want = count - (into.size() - base);
            const size_t take = std::min(want, chunk.size());
            into.insert(into.end(), chunk.begin(),
                        chunk.begin() + static_cast<std::ptrdiff_t>(take));
            pending_.insert(pending_.end(), chunk.begin() + static_cast<std::ptrdiff_t>(take),
                            chunk.end());
        }
        return IoOutcome{IoStatus::Ok, count, 0};
    }

    [[nodiscard]] Attempt lost(std::string message) {
        close();
        return Attempt{Error{ErrorKind::Connection, std::move(message)}, true};
    }

    [[nodiscard]] Attempt lostPlace(std::string message, ErrorKind kind = ErrorKind::Framing) {
        close();
        return Attempt{Error{kind, std::move(message)}, true};
    }

    [[nodiscard]] Attempt plainTimeout(ErrorKind kind, std::string message) {
        if (!settings_.keepOpenAfterFailure) close();
        return Attempt{Error{kind, std::move(message)}, true};
    }

    [[nodiscard]] Attempt noReply() {
        return plainTimeout(ErrorKind::NoReply, "no reply from " + where_ + " within " +
                                                    secondsText(settings_.timeout));
    }

    // Reads `count` bytes of the reply. `before` is how many bytes of this reply came already:
    // silence before the first byte is a plain time-out, silence later a stream out of step.
    [[nodiscard]] std::optional<Attempt> readPart(Bytes& into, size_t count, size_t before,
                                                  Clock::time_point deadline) {
        const IoOutcome r = readExact(into, count, deadline);
        if (r.status == IoStatus::Ok) return std::nullopt;
        const size_t got = before + r.bytes;
        if (r.status == IoStatus::Closed) {
            return lost(got == 0 ? "connection closed by " + where_
                                 : "connection closed by " + where_ + " in the middle of a reply");
        }
        if (r.status == IoStatus::Failed) {
            return lost("connection to " + where_ + " lost: " + errnoText(r.error));
        }
        if (got == 0) return noReply();
        const std::string within = " within " + secondsText(settings_.timeout);
        return lostPlace("reply cut short after " + std::to_string(got) + " bytes" + within,
                         ErrorKind::CutShort);
    }

    [[nodiscard]] Attempt receive(const EncodedRequest& req, uint8_t unit, uint16_t tid,
                                  Clock::time_point deadline) {
        for (;;) {
            Bytes head;
            if (auto failed = readPart(head, kMbapSize, 0, deadline)) {
                noteReceived(head, FrameNote::Reply, stampIfObserved());
                return std::move(*failed);
            }
            const Mbap h = parseMbap(std::span<const uint8_t, kMbapSize>(head.data(), kMbapSize));
            if (h.protocol != 0) {
                noteReceived(head, FrameNote::Reply, stampIfObserved());
                return lostPlace("reply with protocol id " + std::to_string(h.protocol));
            }
            if (!mbapLengthPlausible(h)) {
                noteReceived(head, FrameNote::Reply, stampIfObserved());
                return lostPlace("reply with implausible length " + std::to_string(h.length));
            }
            Bytes pdu;
            auto failed = readPart(pdu, h.length - 1U, kMbapSize, deadline);
            // The current request is not "before" itself: sentOnConnection_ counts it.
            const bool late = !failed && h.transaction != tid &&
                              sentBefore(h.transaction, tid, sentOnConnection_ - 1);
            if (observed()) [[unlikely]] {
                head.insert(head.end(), pdu.begin(), pdu.end());
                noteReceived(head, late ? FrameNote::LateReplySkipped : FrameNote::Reply,
                             Stamp::now());
            }
            if (failed) return std::move(*failed);
            if (late) {
                // Late replies already waiting, or still coming, never extend the wait: bytes
                // that keep coming would otherwise hold the request forever.
                if (Clock::now() >= deadline) return noReply();
                continue;
            }
            if (h.transaction != tid) {
                return lostPlace("reply with transaction id " + std::to_string(h.transaction) +
                                 ", expected " + std::to_string(tid));
            }
            if (h.unit != unit) {
                return lostPlace("reply from unit " + std::to_string(h.unit) + ", expected " +
                                 std::to_string(unit));
            }
            // The MBAP length delimited the reply, so the stream stays in step whatever the PDU
            // holds; a bad PDU is final.
            return Attempt{parseReplyPdu(req, pdu), false};
        }
    }

    TcpSettings settings_;
    std::string where_;
    std::unique_ptr<ByteLink> stream_;
    Bytes pending_;  // received, not yet part of a reply
    uint16_t nextTransaction_ = 1;
    size_t sentOnConnection_ = 0;
};

}  // namespace

std::unique_ptr<ModbusClient> makeTcpClient(TcpSettings settings) {
    auto stream = std::make_unique<TcpStream>(settings.host, settings.port);
    return std::make_unique<TcpClient>(std::move(settings), std::move(stream));
}

std::unique_ptr<ModbusClient> makeTcpClient(TcpSettings settings,
                                            std::unique_ptr<ByteLink> stream) {
    return std::make_unique<TcpClient>(std::move(settings), std::move(stream));
}

}  // namespace nivo::modbus
