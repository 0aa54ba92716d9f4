#include "tests/sim/peers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <stdexcept>

namespace nivo::sim::test {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr size_t kChunk = 512;

// The peers only ever see requests they built themselves; a codec refusal is a broken test.
modbus::EncodedRequest unwrap(std::variant<modbus::EncodedRequest, modbus::Error> r) {
    if (auto* e = std::get_if<modbus::Error>(&r)) throw std::invalid_argument(e->message);
    return std::get<modbus::EncodedRequest>(std::move(r));
}

size_t entriesIn(const char* dir) {
    DIR* d = ::opendir(dir);
    if (d == nullptr) return 0;
    size_t n = 0;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.') ++n;
    }
    ::closedir(d);
    return n;
}

class TcpPeer final : public Peer {
public:
    explicit TcpPeer(int fd) : Peer(fd) {}
    ~TcpPeer() override { ::close(fd()); }

    Bytes replyFrame(uint8_t unit, const Bytes& pdu) const override {
        return modbus::tcpFrame(transaction_, unit, pdu);
    }

protected:
    Bytes frame(uint8_t unit, const Bytes& pdu) override {
        return modbus::tcpFrame(++transaction_, unit, pdu);
    }
    std::optional<size_t> replyLength(const Bytes& head) const override {
        if (head.size() < modbus::kMbapSize) return std::nullopt;
        const auto h = modbus::parseMbap(std::span(head).first<modbus::kMbapSize>());
        return modbus::kMbapSize - 1 + h.length;
    }
    std::optional<Bytes> pduOf(const Bytes& f) const override {
        const auto h = modbus::parseMbap(std::span(f).first<modbus::kMbapSize>());
        if (h.transaction != transaction_ || h.protocol != 0) return std::nullopt;
        return Bytes(f.begin() + modbus::kMbapSize, f.end());
    }

private:
    uint16_t transaction_ = 0;
};

class PtyPeer final : public Peer {
public:
    explicit PtyPeer(int fd) : Peer(fd) {}
    ~PtyPeer() override { ::close(fd()); }

    Bytes replyFrame(uint8_t unit, const Bytes& pdu) const override {
        return modbus::rtuFrame(unit, pdu);
    }

protected:
    Bytes frame(uint8_t unit, const Bytes& pdu) override { return modbus::rtuFrame(unit, pdu); }
    std::optional<size_t> replyLength(const Bytes& head) const override {
        return modbus::rtuReplyLength(head);
    }
    std::optional<Bytes> pduOf(const Bytes& f) const override {
        const size_t body = f.size() - modbus::kRtuCrcSize;
        const uint16_t crc = static_cast<uint16_t>(f[body] | (f[body + 1] << 8));
        if (modbus::crc16(std::span(f).first(body)) != crc) return std::nullopt;
        return Bytes(f.begin() + 1, f.begin() + static_cast<std::ptrdiff_t>(body));
    }
};

}  // namespace

std::string wireName(Wire w) {
    return w == Wire::Tcp ? "Tcp" : "Rtu";
}

Peer::~Peer() = default;

void Peer::send(uint8_t unit, const Bytes& pdu) {
    const Bytes bytes = frame(unit, pdu);
    // A write to a closed socket shows up as EOF in the read that follows.
    [[maybe_unused]] const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) {
        [[maybe_unused]] const ssize_t m = ::write(fd_, bytes.data(), bytes.size());
    }
}

Received Peer::readUntil(const std::function<bool(const Bytes&)>& done,
                         std::chrono::milliseconds deadline) {
    Received r;
    const auto end = std::chrono::steady_clock::now() + deadline;
    uint8_t chunk[kChunk];
    while (!done(r.bytes)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            r.bytes.insert(r.bytes.end(), chunk, chunk + n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        r.closed = true;  // EOF on a socket, EIO on a pty whose master is gone
        break;
    }
    return r;
}

std::optional<Bytes> Peer::readReplyPdu() {
    const Received r = readUntil([&](const Bytes& b) {
        const auto len = replyLength(b);
        return len && b.size() >= *len;
    });
    const auto len = replyLength(r.bytes);
    if (!len || r.bytes.size() != *len) return std::nullopt;
    return pduOf(r.bytes);
}

modbus::RequestResult Peer::ask(uint8_t unit, const modbus::EncodedRequest& req) {
    send(unit, req.pdu);
    const auto pdu = readReplyPdu();
    if (!pdu) return modbus::Error{modbus::ErrorKind::NoReply, "no well-framed reply"};
    return modbus::parseReplyPdu(req, *pdu);
}

std::unique_ptr<Peer> connectTcp(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, kLoopback, &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TcpPeer>(fd);
}

std::unique_ptr<Peer> openPtyPeer(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PtyPeer>(fd);
}

std::unique_ptr<Peer> attach(Station& station, Wire wire) {
    if (wire == Wire::Tcp) {
        const uint16_t port = station.listenTcp();
        return port == 0 ? nullptr : connectTcp(port);
    }
    const std::string path = station.openPty();
    return path.empty() ? nullptr : openPtyPeer(path);
}

modbus::EncodedRequest readRequest(uint16_t start, uint16_t count) {
    return unwrap(modbus::encodeRequest(modbus::readHoldingRegisters(start, count)));
}

modbus::EncodedRequest writeRequest(uint16_t start, std::vector<uint16_t> words) {
    return unwrap(modbus::encodeRequest(modbus::writeMultipleRegisters(start, words)));
}

modbus::EncodedRequest rawRequest(Bytes pdu) {
    modbus::EncodedRequest r;
    r.function = pdu.empty() ? 0 : pdu[0];
    r.pdu = std::move(pdu);
    return r;
}

std::optional<Answer> answerOf(const modbus::RequestResult& r) {
    if (r.raised()) return std::nullopt;
    const modbus::Response& resp = r.response();
    return Answer{resp.registers, resp.exceptionCode ? modbus::codeNumber(*resp.exceptionCode) : 0};
}

void PrintTo(const Answer& a, std::ostream* os) {
    if (a.exception != 0) {
        *os << "exception " << a.exception;
        return;
    }
    *os << "words [";
    for (size_t i = 0; i < a.words.size(); ++i)
        *os << (i ? ", " : "") << a.words[i];
    *os << "]";
}

size_t openFdCount() {
    return entriesIn("/proc/self/fd");
}
size_t threadCount() {
    return entriesIn("/proc/self/task");
}

}  // namespace nivo::sim::test
