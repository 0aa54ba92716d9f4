#pragma once
// The station's 100 holding registers and what writing them does: the command register, the
// manual-normalization handshake, the auto-normalization result, the firmware register and the
// moving measurement block. Not thread-safe: the station core guards it with its lock.
#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "modbus/exception_code.h"
#include "sim/types.h"

namespace nivo::sim {

class RegisterBank {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr uint16_t kSize = 100;

    RegisterBank(Clock::time_point start, const StationConfig& cfg);

    void setConfig(const StationConfig& cfg) { cfg_ = cfg; }
    [[nodiscard]] const StationConfig& config() const { return cfg_; }

    // The words of registers start..start+count-1 (all inside the bank), or the exception code
    // the station answers with.
    [[nodiscard]] std::variant<std::vector<uint16_t>, modbus::ExceptionCode> read(
        uint16_t start, uint16_t count, Clock::time_point now);
    // Writes all words or none; nullopt when accepted, else the exception code.
    [[nodiscard]] std::optional<modbus::ExceptionCode> write(uint16_t start,
                                                             std::span<const uint16_t> words,
                                                             Clock::time_point now);

    // What a read of one register would give now, 0 where it would give an exception. Does not
    // count as an answered read.
    [[nodiscard]] uint16_t peek(uint16_t address, Clock::time_point now) const;
    // Sets a register as a test wants it; a computed register (measurement, 46, 51) keeps the
    // value from then on instead of computing its own.
    void poke(uint16_t address, uint16_t value);

private:
    [[nodiscard]] std::variant<uint16_t, modbus::ExceptionCode> readOne(
        uint16_t address, Clock::time_point now) const;
    [[nodiscard]] std::optional<modbus::ExceptionCode> checkWrite(uint16_t address, uint16_t value,
                                                                  bool manualNormAllowed) const;
    void runCommand(uint16_t code, Clock::time_point now);

    Clock::time_point start_;
    StationConfig cfg_;
    std::array<uint16_t, kSize> regs_{};
    std::bitset<kSize> pinned_;
    uint32_t answeredReads_ = 0;
    bool manualNormAllowed_ = false;
    std::optional<Clock::time_point> normStarted_;
};

}  // namespace nivo::sim
