#include "sim/wire/rtu_server.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "modbus/transport/line_settings.h"
#include "modbus/words.h"
#include "sim/pdu.h"
#include "sim/wire/io.h"

namespace nivo::sim {
namespace {

// Silence that ends a frame whose length its first bytes don't tell (an unknown function code,
// a frame cut short). A frame of known length is answered as soon as it is complete, so this gap
// only delays what is broken anyway. It is longer than the pause between two bytes of one frame
// at the slowest listed baud rate (1200: about 9 ms).
constexpr std::chrono::milliseconds kInterFrameGap{20};
constexpr size_t kReadChunk = 512;
constexpr size_t kMinFrameSize = 1 + 1 + modbus::kRtuCrcSize;  // unit, function, CRC
// The longest request: a write of 123 registers (unit, 6 header bytes, 246 data bytes, CRC).
constexpr size_t kMaxFrameSize = 1 + 6 + 2 * modbus::kMaxWriteCount + modbus::kRtuCrcSize;

bool crcMatches(std::span<const uint8_t> frame) {
    const size_t body = frame.size() - modbus::kRtuCrcSize;
    return modbus::crc16(frame.first(body)) == modbus::crcAt(frame, body);
}

}  // namespace

struct RtuServer::Session {
    StationCore& core;
    StopSignal stop;
    UniqueFd line;
    UniqueFd keepOpen;             // a pty's slave end: it shows the speed the client set
    std::optional<unsigned> baud;  // the speed requests must come at; none: any
    std::thread thread;

    void serve();
    void answer(std::span<const uint8_t> frame);
    [[nodiscard]] bool atStationBaud() const;
};

bool RtuServer::Session::atStationBaud() const {
    if (!baud) return true;
    int err = 0;
    const auto set = modbus::readLineSettings(keepOpen.get(), err);
    return set && set->inputBaud == *baud && set->outputBaud == *baud;
}

void RtuServer::Session::answer(std::span<const uint8_t> frame) {
    if (!atStationBaud()) {
        // What a UART at another speed makes of a frame is garbage: nothing to answer.
        const int unit = frame.empty() ? -1 : frame[0];
        core.onUnusable(Transport::Rtu, unit, frame.empty() ? frame : frame.subspan(1));
        return;
    }
    if (frame.size() < kMinFrameSize) {
        const int unit = frame.empty() ? -1 : frame[0];
        core.onUnusable(Transport::Rtu, unit, frame.empty() ? frame : frame.subspan(1));
        return;
    }
    const auto pdu = frame.subspan(1, frame.size() - 1 - modbus::kRtuCrcSize);
    if (!crcMatches(frame)) {
        core.onUnusable(Transport::Rtu, frame[0], pdu);
        return;
    }
    const Transmission t = core.onRequest({Transport::Rtu, 0, frame[0], pdu});
    // A reply nobody takes is lost, as on a real line.
    [[maybe_unused]] const bool sent = transmit(line.get(), t, stop);
}

void RtuServer::Session::serve() {
    Bytes buf;
    uint8_t chunk[kReadChunk];
    for (;;) {
        for (auto len = rtuRequestLength(buf); len && buf.size() >= *len;
             len = rtuRequestLength(buf)) {
            answer(std::span(buf).first(*len));
            buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*len));
        }
        if (buf.size() > kMaxFrameSize) {
            // A stream that never pauses and never forms a frame: give it up as one unusable frame.
            answer(buf);
            buf.clear();
        }
        const auto gap = buf.empty() ? std::nullopt : std::optional(kInterFrameGap);
        const WaitResult w = waitFor(line.get(), POLLIN, stop, gap);
        if (w == WaitResult::Stopped || w == WaitResult::Failed) return;
        if (w == WaitResult::Timeout) {
            answer(buf);
            buf.clear();
            continue;
        }
        const ssize_t n = ::read(line.get(), chunk, sizeof chunk);
        if (n > 0) {
            buf.insert(buf.end(), chunk, chunk + n);
            continue;
        }
        const int err = errno;
        if (n < 0 && (err == EAGAIN || err == EINTR)) continue;
        // The device went away (unplugged adapter): nothing more to serve.
        return;
    }
}

std::string RtuServer::openPty(std::optional<unsigned> baud) {
    std::lock_guard lock(controlMu_);
    stopLocked();
    std::optional<Pty> pty = openRawPty();
    if (!pty) return {};
    std::string path = pty->slavePath;
    startLocked(std::move(pty->master), std::move(pty->slave), baud);
    return session_ ? path : std::string();
}

bool RtuServer::openDevice(const std::string& path, const LineSettings& line) {
    std::lock_guard lock(controlMu_);
    stopLocked();
    UniqueFd fd = openSerialDevice(path, line);
    if (!fd.valid()) return false;
    startLocked(std::move(fd), {}, std::nullopt);
    return session_ != nullptr;
}

void RtuServer::startLocked(UniqueFd line, UniqueFd keepOpen, std::optional<unsigned> baud) {
    auto session = std::unique_ptr<Session>(
        new Session{core_, {}, std::move(line), std::move(keepOpen), baud, {}});
    if (!session->stop.valid()) return;
    Session* s = session.get();
    try {
        s->thread = std::thread([s] { s->serve(); });
    } catch (const std::system_error&) {
        return;
    }
    session_ = std::move(session);
}

void RtuServer::stop() {
    std::lock_guard lock(controlMu_);
    stopLocked();
}

void RtuServer::stopLocked() {
    if (!session_) return;
    session_->stop.raise();
    session_->thread.join();
    session_.reset();
}

RtuServer::RtuServer(StationCore& core) : core_(core) {}

RtuServer::~RtuServer() {
    stop();
}

}  // namespace nivo::sim
