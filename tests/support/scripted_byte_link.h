#pragma once
// An in-memory byte stream for driving one Modbus client without a peer: what the client reads
// is a script of byte chunks, silences and an end of stream, and what it writes is recorded and
// may add to the script. Time is not simulated: a silence step ends the read it meets as if its
// deadline had passed, whatever the deadline. Header-only, so the fuzz targets use it too.
// Thread: the client's thread only.
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "modbus/frame_codec.h"
#include "modbus/transport/byte_link.h"

namespace nivo::test {

class ScriptedByteLink final : public modbus::ByteLink {
public:
    enum class StepKind { Bytes, Silence, End };
    struct Step {
        StepKind kind = StepKind::Silence;
        modbus::Bytes bytes;
    };
    // Called after each complete write with what was written; may push replies.
    using OnWrite = std::function<void(std::span<const uint8_t> written, ScriptedByteLink&)>;

    void pushBytes(modbus::Bytes b) {
        if (!b.empty()) steps_.push_back({StepKind::Bytes, std::move(b)});
    }
    void pushSilence() { steps_.push_back({StepKind::Silence, {}}); }
    void pushEnd() { steps_.push_back({StepKind::End, {}}); }
    void setOnWrite(OnWrite f) { onWrite_ = std::move(f); }
    // Makes the next open() fail.
    void failNextOpen() { failOpen_ = true; }

    [[nodiscard]] size_t writes() const { return writes_; }
    [[nodiscard]] const modbus::Bytes& lastWrite() const { return lastWrite_; }

    [[nodiscard]] std::optional<modbus::Error> open(modbus::Clock::time_point) override {
        if (std::exchange(failOpen_, false)) {
            open_ = false;
            return modbus::Error{modbus::ErrorKind::Connection, "scripted open failure"};
        }
        open_ = true;
        ended_ = false;
        return std::nullopt;
    }
    void close() override { open_ = false; }
    [[nodiscard]] bool isOpen() const override { return open_; }

    [[nodiscard]] modbus::IoOutcome writeAll(std::span<const uint8_t> bytes,
                                             modbus::Clock::time_point) override {
        if (ended_) return {modbus::IoStatus::Closed, 0, 0};
        ++writes_;
        lastWrite_.assign(bytes.begin(), bytes.end());
        if (onWrite_) onWrite_(bytes, *this);
        return {modbus::IoStatus::Ok, bytes.size(), 0};
    }

    [[nodiscard]] modbus::IoOutcome readSome(std::vector<uint8_t>& out, size_t max,
                                             modbus::Clock::time_point) override {
        if (ended_) return {modbus::IoStatus::Closed, 0, 0};
        // An exhausted script is a peer that stays silent.
        if (steps_.empty()) return {modbus::IoStatus::TimedOut, 0, 0};
        Step& s = steps_.front();
        if (s.kind == StepKind::Silence) {
            steps_.pop_front();
            return {modbus::IoStatus::TimedOut, 0, 0};
        }
        if (s.kind == StepKind::End) {
            steps_.pop_front();
            ended_ = true;
            return {modbus::IoStatus::Closed, 0, 0};
        }
        const size_t take = std::min(max, s.bytes.size());
        out.insert(out.end(), s.bytes.begin(), s.bytes.begin() + static_cast<ptrdiff_t>(take));
        if (take == s.bytes.size()) {
            steps_.pop_front();
        } else {
            s.bytes.erase(s.bytes.begin(), s.bytes.begin() + static_cast<ptrdiff_t>(take));
        }
        return {modbus::IoStatus::Ok, take, 0};
    }

private:
    std::deque<Step> steps_;
    OnWrite onWrite_;
    modbus::Bytes lastWrite_;
    size_t writes_ = 0;
    bool open_ = false;
    bool ended_ = false;
    bool failOpen_ = false;
};

}  // namespace nivo::test
