// Modbus TCP. Each request carries a fresh transaction id; a reply is believed only when its
// MBAP header matches the request. A stream whose next bytes can't be a reply to anything we
// sent has lost its place and is closed, so that nothing after it is misread.
#include <utility>

#include "device/modbus/client_base.h"
#include "device/modbus/error_text.h"
#include "device/modbus/host_resolver.h"
#include "device/modbus/tcp_stream.h"

namespace nivo::modbus {
namespace {

using std::chrono::nanoseconds;

// Thread: one thread at a time (the device link or the scan worker that owns it).
class TcpClient final : public ClientBase {
  public:
    explicit TcpClient(TcpSettings s)
        : ClientBase(s.retries),
          settings_(std::move(s)),
          where_(hostPortText(settings_.host, settings_.port)) {}

    [[nodiscard]] bool open() override {
        // Already open: keep what we hold rather than let go of it for a moment.
        if (isOpen()) {
            setOpenError(std::nullopt);
            return true;
        }
        if (settings_.timeout.count() <= 0) {
            setOpenError(Error{kind::kInvalidArgument, "time-out must be positive"});
            return false;
        }
        auto failed = stream_.open(settings_.host, settings_.port, Clock::now() + timeout());
        setOpenError(failed);
        sent_on_connection_ = 0;
        return !failed;
    }
    [[nodiscard]] bool isOpen() const override { return stream_.isOpen(); }
    void close() override { stream_.close(); }

  protected:
    [[nodiscard]] std::string peerName() const override { return where_; }

    [[nodiscard]] Attempt attempt(const Request& req, uint8_t unit) override {
        // Bytes already waiting answer nothing we are about to ask (late replies, or junk after
        // an earlier reply).
        (void)stream_.discardPending();
        const uint16_t tid = next_transaction_++;
        const Bytes adu = tcpFrame(tid, unit, req.pdu);
        const auto deadline = Clock::now() + timeout();
        const IoOutcome sent = stream_.sendAll(adu, deadline);
        if (sent.status == IoStatus::Closed || sent.status == IoStatus::Failed) {
            return lost("connection to " + where_ + " lost: " + errnoText(sent.error));
        }
        if (sent.status == IoStatus::TimedOut) {
            // Part of a request on the wire would make the peer misread what follows.
            if (sent.bytes > 0)
                stream_.close();
            return plainTimeout("cannot send to " + where_ + " within " +
                                secondsText(settings_.timeout));
        }
        if (sent_on_connection_ < kTransactionIds)
            ++sent_on_connection_;
        return receive(req, unit, tid, deadline);
    }

  private:
    static constexpr size_t kTransactionIds = 1U << 16U;

    [[nodiscard]] nanoseconds timeout() const {
        return std::chrono::duration_cast<nanoseconds>(settings_.timeout);
    }

    // A transaction id we sent earlier on this connection: the late answer to a request that
    // timed out. Anything else that isn't the current id was never asked for.
    [[nodiscard]] bool sentEarlier(uint16_t got, uint16_t current) const {
        const auto age = static_cast<uint16_t>(current - got);
        return age >= 1 && age < sent_on_connection_;
    }

    [[nodiscard]] Attempt lost(std::string message) {
        stream_.close();
        return Attempt{Error{kind::kConnection, std::move(message)}, true};
    }

    [[nodiscard]] Attempt lostPlace(std::string message) {
        stream_.close();
        return Attempt{Error{kind::kFraming, std::move(message)}, true};
    }

    [[nodiscard]] Attempt plainTimeout(std::string message) {
        if (!settings_.keep_open_after_failure)
            stream_.close();
        return Attempt{Error{kind::kTimeout, std::move(message)}, true};
    }

    // Reads `count` bytes of the reply. `before` is how many bytes of this reply came already:
    // silence before the first byte is a plain time-out, silence later a stream out of step.
    [[nodiscard]] std::optional<Attempt> readPart(Bytes& into, size_t count, size_t before,
                                                  Clock::time_point deadline) {
        const IoOutcome r = stream_.readExact(into, count, deadline);
        if (r.status == IoStatus::Ok)
            return std::nullopt;
        const size_t got = before + r.bytes;
        if (r.status == IoStatus::Closed) {
            return lost(got == 0 ? "connection closed by " + where_
                                 : "connection closed by " + where_ + " in the middle of a reply");
        }
        if (r.status == IoStatus::Failed) {
            return lost("connection to " + where_ + " lost: " + errnoText(r.error));
        }
        const std::string within = " within " + secondsText(settings_.timeout);
        if (got == 0)
            return plainTimeout("no reply from " + where_ + within);
        return lostPlace("reply cut short after " + std::to_string(got) + " bytes" + within);
    }

    [[nodiscard]] Attempt receive(const Request& req, uint8_t unit, uint16_t tid,
                                  Clock::time_point deadline) {
        for (;;) {
            Bytes head;
            if (auto failed = readPart(head, kMbapSize, 0, deadline))
                return std::move(*failed);
            const Mbap h = parseMbap(std::span<const uint8_t, kMbapSize>(head.data(), kMbapSize));
            if (h.protocol != 0) {
                return lostPlace("reply with protocol id " + std::to_string(h.protocol));
            }
            if (!mbapLengthPlausible(h)) {
                return lostPlace("reply with implausible length " + std::to_string(h.length));
            }
            Bytes pdu;
            if (auto failed = readPart(pdu, h.length - 1U, kMbapSize, deadline)) {
                return std::move(*failed);
            }
            if (h.transaction != tid) {
                if (sentEarlier(h.transaction, tid))
                    continue;  // late reply: drop, keep waiting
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
    TcpStream stream_;
    uint16_t next_transaction_ = 1;
    size_t sent_on_connection_ = 0;
};

}  // namespace

std::unique_ptr<ModbusClient> makeTcpClient(TcpSettings settings) {
    return std::make_unique<TcpClient>(std::move(settings));
}

}  // namespace nivo::modbus
