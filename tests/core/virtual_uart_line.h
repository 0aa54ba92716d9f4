#pragma once
// A serial line between a client and one station, each end with its own baud rate and frame,
// that garbles what crosses it as real UARTs do: at another baud rate the receiver samples the
// wrong bits and reads garbage (more or fewer bytes, other values); at the same rate with another
// frame, the bit after the data lands where the receiver wants its parity or stop bit, and bytes
// failing that check are dropped. (Either way round that leaves the bytes with an odd number of
// ones: an 8-E-1 receiver reads an 8-N-1 sender's stop bit, a 1, as parity; an 8-N-1 receiver
// needs the 8-E-1 sender's parity bit, in its stop bit's place, to be a 1.)
// The station answers a request for its ID that reaches it whole with a correct CRC, as a station
// does. Time is not simulated: a read with nothing to deliver ends as if its deadline had passed.
// Thread: the client's thread only.
#include <bit>
#include <cmath>
#include <deque>
#include <memory>
#include <string>

#include "core/discovery/probe_order.h"
#include "modbus/frame_codec.h"
#include "modbus/transport/byte_link.h"
#include "modbus/words.h"

namespace nivo::test {

struct VirtualStation {
    discovery::LineSetting line;
    int unit = 1;
    int answersLeft = -1;  // how many requests it answers before it falls silent; -1: all
    int heard = 0;         // requests that reached it whole, for any ID
};

// What a receiver at `to` makes of `bytes` sent at `from`.
inline modbus::Bytes overTheWire(const modbus::Bytes& bytes, const discovery::LineSetting& from,
                                 const discovery::LineSetting& to) {
    if (from.baud != to.baud) {
        constexpr uint32_t kMix = 2654435761U;  // any odd constant scatters the values
        const auto seen = static_cast<size_t>(
            std::max(1.0, std::round(static_cast<double>(bytes.size()) * to.baud / from.baud)));
        modbus::Bytes garbage;
        for (size_t i = 0; i < seen; ++i) {
            const uint32_t b = bytes[i * bytes.size() / seen];
            garbage.push_back(static_cast<uint8_t>(((b + i + 1) * kMix) >> 24));
        }
        return garbage;
    }
    if (from.frame == to.frame) return bytes;
    modbus::Bytes kept;
    for (const uint8_t b : bytes) {
        if (std::popcount(b) % 2 == 1) kept.push_back(b);
    }
    return kept;
}

class VirtualUartLine final : public modbus::ByteLink {
public:
    VirtualUartLine(std::shared_ptr<VirtualStation> station, discovery::LineSetting client)
        : station_(std::move(station)), client_(std::move(client)) {}

    // From now on open() fails, as on an adapter that can't run at the client's baud rate.
    void refuseOpen() { refuse_ = true; }

    [[nodiscard]] std::optional<modbus::Error> open(modbus::Clock::time_point) override {
        if (refuse_) {
            return modbus::Error{modbus::ErrorKind::Connection,
                                 "cannot run at " + std::to_string(client_.baud) + " baud"};
        }
        open_ = true;
        return std::nullopt;
    }
    void close() override { open_ = false; }
    [[nodiscard]] bool isOpen() const override { return open_; }

    [[nodiscard]] modbus::IoOutcome writeAll(std::span<const uint8_t> bytes,
                                             modbus::Clock::time_point) override {
        const modbus::Bytes heard =
            overTheWire(modbus::Bytes(bytes.begin(), bytes.end()), client_, station_->line);
        if (const auto reply = answer(heard)) {
            const modbus::Bytes back = overTheWire(*reply, station_->line, client_);
            toClient_.insert(toClient_.end(), back.begin(), back.end());
        }
        return {modbus::IoStatus::Ok, bytes.size(), 0};
    }

    [[nodiscard]] modbus::IoOutcome readSome(std::vector<uint8_t>& out, size_t max,
                                             modbus::Clock::time_point) override {
        if (toClient_.empty()) return {modbus::IoStatus::TimedOut, 0, 0};
        const size_t n = std::min(max, toClient_.size());
        out.insert(out.end(), toClient_.begin(), toClient_.begin() + static_cast<ptrdiff_t>(n));
        toClient_.erase(toClient_.begin(), toClient_.begin() + static_cast<ptrdiff_t>(n));
        return {modbus::IoStatus::Ok, n, 0};
    }

private:
    // The station's answer to a whole read request for its ID: register 0 holds 900.
    std::optional<modbus::Bytes> answer(const modbus::Bytes& frame) {
        constexpr size_t kReadRequestSize = 8;
        constexpr uint8_t kWordHigh = 0x03;
        constexpr uint8_t kWordLow = 0x84;
        if (frame.size() != kReadRequestSize) return std::nullopt;
        const size_t body = frame.size() - modbus::kRtuCrcSize;
        if (modbus::crc16(std::span(frame).first(body)) != modbus::crcAt(frame, body)) {
            return std::nullopt;
        }
        ++station_->heard;
        if (frame[0] != station_->unit || station_->answersLeft == 0) return std::nullopt;
        if (station_->answersLeft > 0) --station_->answersLeft;
        const modbus::Bytes pdu{modbus::kFnReadHoldingRegisters, 2, kWordHigh, kWordLow};
        return modbus::rtuFrame(frame[0], pdu);
    }

    std::shared_ptr<VirtualStation> station_;
    discovery::LineSetting client_;
    std::deque<uint8_t> toClient_;
    bool open_ = false;
    bool refuse_ = false;
};

}  // namespace nivo::test
