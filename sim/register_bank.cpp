/*
 * Keeps the register values and decides what a read or write of them yields. A read takes each
 * word through readOne, which picks a pinned value, a computed one, an exception or the stored
 * word; peek uses it too. A write goes through checkWrite for its words, then storing, then
 * runCommand if it covered the command register. The normalization commands leave state behind: a
 * start time that later reads compare with now, and a permission that the next write uses up.
 */
#include "sim/register_bank.h"

#include <algorithm>
#include <utility>

#include "sim/measurement.h"
#include "sim/pdu.h"

namespace nivo::sim {
namespace {

using namespace nivo::station;
using modbus::ExceptionCode;

constexpr uint16_t kNoAutoNormYet = 0;

// The two normalization values are left out, so they are read from regs_ and can be written,
// subject to checkWrite.
bool isMeasured(uint16_t address) {
    return address < kMeasBlockStart + kMeasBlockCount && address != kRegNormClean &&
           address != kRegNormSoiled;
}

// Registers the station computes; a write to them is refused as to a read-only address.
bool isReadOnly(uint16_t address) {
    return isMeasured(address) || address == kRegAutoNormResult || address == kRegFirmwareVersion;
}

bool isKnownCommand(uint16_t code) {
    return code == kModeApplyCode || code == kConfigApplyCode || code == kAutoNormCode ||
           code == kManualNormCode;
}

bool isListedBaud(uint16_t baud) {
    return std::find(baudrates.begin(), baudrates.end(), baud) != baudrates.end();
}

}  // namespace

// Seeds the registers that mirror the configuration. This happens only here: setConfig replaces
// cfg_ and leaves these words as they are.
RegisterBank::RegisterBank(Clock::time_point start, const StationConfig& cfg)
    : start_(start), cfg_(cfg) {
    regs_[kRegSlaveAddress] = static_cast<uint16_t>(cfg.unit);
    regs_[kRegBaudRate] = static_cast<uint16_t>(cfg.baud);
    regs_[kRegFrameCode] = frameCode(cfg.frame);
    regs_[kRegCommMode] = kCommModeModbusOnly;
    regs_[kRegNightSleep] = kNightSleepOff;
}

std::variant<uint16_t, ExceptionCode> RegisterBank::readOne(uint16_t address,
                                                            Clock::time_point now) const {
    // Pinned comes first, so a poked value also beats the exceptions below. Neither regs_ nor
    // pinned_ checks its index, so the address must be below kSize.
    if (pinned_[address]) return regs_[address];
    if (isMeasured(address)) return measuredWord(address, now - start_);
    if (address == kRegAutoNormResult) {
        if (!normStarted_) return kNoAutoNormYet;
        // With a start at 10 s and a delay of 3 s, a read at 12.9 s is busy and one at 13 s gets
        // the code.
        if (now < *normStarted_ + cfg_.autoNormDelay) return ExceptionCode::ServerBusy;
        return cfg_.autoNormCode;
    }
    if (address == kRegFirmwareVersion) {
        if (!cfg_.firmware) return ExceptionCode::IllegalDataAddress;
        return *cfg_.firmware;
    }
    return regs_[address];
}

std::variant<std::vector<uint16_t>, ExceptionCode> RegisterBank::read(uint16_t start,
                                                                      uint16_t count,
                                                                      Clock::time_point now) {
    std::vector<uint16_t> words;
    words.reserve(count);
    for (uint16_t a = start; a < start + count; ++a) {
        const auto one = readOne(a, now);
        // One refused register fails the whole read, and the return comes before the counter, so
        // only answered reads are counted.
        if (const auto* code = std::get_if<ExceptionCode>(&one)) return *code;
        words.push_back(std::get<uint16_t>(one));
    }
    ++answeredReads_;
    // Applies only to reads that start at this register, and replaces even a pinned value. The
    // cast wraps, so answered read 65536 shows 0. words[0] needs a count of at least 1, which
    // handleRequest ensures.
    if (cfg_.sequenceMode && start == kRegIrradianceClean) {
        words[0] = static_cast<uint16_t>(answeredReads_);
    }
    return words;
}

uint16_t RegisterBank::peek(uint16_t address, Clock::time_point now) const {
    if (address >= kSize) return 0;
    if (cfg_.sequenceMode && address == kRegIrradianceClean) {
        return static_cast<uint16_t>(answeredReads_);
    }
    const auto one = readOne(address, now);
    if (std::holds_alternative<modbus::ExceptionCode>(one)) return 0;
    return std::get<uint16_t>(one);
}

void RegisterBank::poke(uint16_t address, uint16_t value) {
    if (address >= kSize) return;
    regs_[address] = value;
    // Only computed registers are pinned; an ordinary one can still be changed by a later write.
    // Poking the command register stores the code without running it.
    pinned_[address] = isReadOnly(address);
}

std::optional<ExceptionCode> RegisterBank::checkWrite(uint16_t address, uint16_t value,
                                                      bool manualNormAllowed) const {
    if (isReadOnly(address)) return ExceptionCode::IllegalDataAddress;
    switch (address) {
        case kRegNormClean:
        case kRegNormSoiled: {
            if (!manualNormAllowed) return ExceptionCode::IllegalDataValue;
            // A negative value arrives as two's complement: 65436 becomes -100 before the range
            // test.
            const int signedValue = static_cast<int16_t>(value);
            if (signedValue < kManualNormMin || signedValue > kManualNormMax) {
                return ExceptionCode::IllegalDataValue;
            }
            return std::nullopt;
        }
        case kRegSlaveAddress:
            if (value < modbus::kMinUnitId || value > modbus::kMaxUnitId)
                return ExceptionCode::IllegalDataValue;
            return std::nullopt;
        case kRegBaudRate:
            if (!isListedBaud(value)) return ExceptionCode::IllegalDataValue;
            return std::nullopt;
        case kRegFrameCode:
            if (value != kFrameCode8N1 && value != kFrameCode8E1)
                return ExceptionCode::IllegalDataValue;
            return std::nullopt;
        case kRegCommMode:
            if (value != kCommModeModbusOnly && value != kCommModeCellularOnly) {
                return ExceptionCode::IllegalDataValue;
            }
            return std::nullopt;
        case kRegNightSleep:
            if (value != kNightSleepOn && value != kNightSleepOff)
                return ExceptionCode::IllegalDataValue;
            return std::nullopt;
        case kRegCommand:
            if (!isKnownCommand(value)) return ExceptionCode::IllegalDataValue;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<ExceptionCode> RegisterBank::write(uint16_t start, std::span<const uint16_t> words,
                                                 Clock::time_point now) {
    // The permission given by kManualNormCode lasts for exactly the next write, whatever that
    // write is, so a stray value write later on is refused.
    const bool manualNormAllowed = std::exchange(manualNormAllowed_, false);
    // All words are checked before the first is stored, so a refusal leaves regs_ unchanged,
    // though the permission is already spent.
    for (size_t i = 0; i < words.size(); ++i) {
        const auto address = static_cast<uint16_t>(start + i);
        if (const auto code = checkWrite(address, words[i], manualNormAllowed)) return code;
    }
    for (size_t i = 0; i < words.size(); ++i)
        regs_[start + i] = words[i];
    // If the write starts two registers before the command register, the code is words[2]. The
    // checks above used the earlier permission, so kManualNormCode can't unlock normalization
    // values in its own block.
    if (start <= kRegCommand && kRegCommand < start + words.size()) {
        runCommand(words[kRegCommand - start], now);
    }
    return std::nullopt;
}

void RegisterBank::runCommand(uint16_t code, Clock::time_point now) {
    switch (code) {
        case kAutoNormCode:
            // Sending the command again restarts the wait.
            normStarted_ = now;
            return;
        case kManualNormCode:
            manualNormAllowed_ = true;
            return;
        default:
            // kModeApplyCode and kConfigApplyCode take effect in the stored registers only:
            // the simulator keeps its own unit id and line settings, so that a client can go on
            // talking to it after writing a new configuration.
            return;
    }
}

}  // namespace nivo::sim
