#include "sim/wire/rtu_server.h"

#include <system_error>
#include <thread>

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
// Waiting for the next request as long as it takes: the stop signal ends the wait.
constexpr auto kNoDeadline = modbus::Clock::time_point::max();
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
    std::shared_ptr<modbus::WakeSignal> stop;
    RtuLine line;
    std::thread thread;

    void serve();
    void answer(std::span<const uint8_t> frame);
    [[nodiscard]] bool atStationBaud() const {
        return !line.atStationSpeed || line.atStationSpeed();
    }
};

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
    const auto write = [this](std::span<const uint8_t> bytes) {
        return line.link->writeAll(bytes, modbus::Clock::now() + kWriteStallLimit).status ==
               modbus::IoStatus::Ok;
    };
    // A reply nobody takes is lost, as on a real line.
    [[maybe_unused]] const bool sent = transmit(write, t, *stop);
}

void RtuServer::Session::serve() {
    Bytes buf;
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
        const auto until = buf.empty() ? kNoDeadline : modbus::Clock::now() + kInterFrameGap;
        const modbus::IoOutcome r = line.link->readSome(buf, kReadChunk, until);
        if (r.status == modbus::IoStatus::Ok) continue;
        if (r.status == modbus::IoStatus::TimedOut) {
            if (!buf.empty()) answer(buf);
            buf.clear();
            continue;
        }
        // Stopped, or the device went away (unplugged adapter): nothing more to serve.
        return;
    }
}

std::string RtuServer::openPty(std::optional<unsigned> baud) {
    std::lock_guard lock(controlMu_);
    stopLocked();
    auto stop = std::make_shared<modbus::WakeSignal>();
    std::optional<RtuLine> line = openPtyLine(baud, stop);
    if (!line) return {};
    std::string path = line->clientPath;
    startLocked(
        std::unique_ptr<Session>(new Session{core_, std::move(stop), std::move(*line), {}}));
    return session_ ? path : std::string();
}

std::optional<modbus::Error> RtuServer::openDevice(const std::string& path,
                                                   const LineSettings& line) {
    std::lock_guard lock(controlMu_);
    stopLocked();
    auto stop = std::make_shared<modbus::WakeSignal>();
    auto opened = openDeviceLine(path, line, stop);
    if (auto* e = std::get_if<modbus::Error>(&opened)) return *e;
    startLocked(std::unique_ptr<Session>(
        new Session{core_, std::move(stop), std::get<RtuLine>(std::move(opened)), {}}));
    if (!session_)
        return modbus::Error{modbus::ErrorKind::Connection, "no thread to serve " + path};
    return std::nullopt;
}

void RtuServer::startLocked(std::unique_ptr<Session> session) {
    // Without a handle to wake it, the serving thread would wait for good.
    if (!session->stop->canWake()) return;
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
    session_->stop->raise();
    session_->thread.join();
    session_.reset();
}

RtuServer::RtuServer(StationCore& core) : core_(core) {}

RtuServer::~RtuServer() {
    stop();
}

}  // namespace nivo::sim
