#include "tests/support/modbus_pty_peer.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace nivo::test {
namespace {

constexpr size_t kPathSize = 128;
constexpr size_t kReadRequestSize = 8;  // unit, 0x03, start, count, CRC
constexpr size_t kWriteHeaderSize = 7;  // unit, 0x10, start, count, byte count
constexpr size_t kByteCountAt = 6;

void makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    (void)tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

ScriptedPtyPeer::ScriptedPtyPeer() {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    std::array<char, kPathSize> name{};
    if (ptsname_r(master, name.data(), name.size()) != 0) {
        ::close(master);
        ::close(slave);
        return;
    }
    // Both ends raw: the bytes of a frame must pass untouched, from the first one on.
    makeRaw(master);
    makeRaw(slave);
    (void)fcntl(master, F_SETFD, FD_CLOEXEC);
    (void)fcntl(slave, F_SETFD, FD_CLOEXEC);
    masterFd_ = master;
    slaveFd_ = slave;
    slavePath_ = name.data();
    start([this] { serve(); });
}

ScriptedPtyPeer::~ScriptedPtyPeer() {
    stop();
    if (masterFd_ >= 0) ::close(masterFd_);
    if (slaveFd_ >= 0) ::close(slaveFd_);
}

Bytes ScriptedPtyPeer::frame(const PeerRequest& r, std::span<const uint8_t> pdu) const {
    return modbus::rtuFrame(r.unit, pdu);
}

void ScriptedPtyPeer::serve() {
    Bytes frame;
    while (readRequest(frame)) {
        PeerRequest r;
        r.unit = frame[0];
        r.pdu.assign(frame.begin() + 1, frame.end() - modbus::kRtuCrcSize);
        const size_t body = frame.size() - modbus::kRtuCrcSize;
        const uint16_t crc = modbus::crc16(std::span(frame).first(body));
        r.intact = frame[body] == (crc & 0xFF) && frame[body + 1] == (crc >> 8);
        const PeerReply reply = onRequest(std::move(r));
        if (!perform(masterFd_, reply)) return;
        markHandled();
    }
}

bool ScriptedPtyPeer::readRequest(Bytes& frame) {
    frame.clear();
    if (!readMore(frame, 2)) return false;
    if (frame[1] == modbus::kFnWriteMultipleRegisters) {
        if (!readMore(frame, kWriteHeaderSize)) return false;
        return readMore(frame, kWriteHeaderSize + frame[kByteCountAt] + modbus::kRtuCrcSize);
    }
    // The client sends nothing but 0x03 and 0x10.
    return readMore(frame, kReadRequestSize);
}

bool ScriptedPtyPeer::readMore(Bytes& frame, size_t total) {
    while (frame.size() < total) {
        if (!waitReadable(masterFd_)) return false;
        std::array<uint8_t, modbus::kMaxRtuAduSize> buf{};
        const size_t want = total - frame.size();
        const ssize_t n = ::read(masterFd_, buf.data(), want);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        frame.insert(frame.end(), buf.begin(), buf.begin() + n);
    }
    return true;
}

}  // namespace nivo::test
