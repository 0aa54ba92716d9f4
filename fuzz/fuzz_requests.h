#pragma once
// The request a fuzz input asks for, picked from the function table so that every function of it
// is fuzzed: the top bit picks a write-shaped or a read-shaped function, the three bits below it
// one of those, the low four bits the count (1..16).
#include <cstdint>
#include <vector>

#include "modbus/function_table.h"
#include "modbus/request.h"

namespace nivo::fuzz {

inline constexpr uint8_t kWriteBit = 0x80;
inline constexpr unsigned kFunctionShift = 4;
inline constexpr uint8_t kFunctionMask = 0x07;
inline constexpr uint8_t kCountMask = 0x0F;
inline constexpr uint16_t kWriteStart = 44;
inline constexpr uint16_t kWordValue = 0x1234;

[[nodiscard]] inline modbus::Request requestFor(uint8_t selector) {
    const auto access =
        (selector & kWriteBit) != 0 ? modbus::RegisterAccess::Write : modbus::RegisterAccess::Read;
    std::vector<const modbus::ModbusFunction*> shaped;
    for (const modbus::ModbusFunction& f : modbus::kFunctions) {
        if (f.access == access) shaped.push_back(&f);
    }
    const modbus::ModbusFunction& f =
        *shaped[((selector >> kFunctionShift) & kFunctionMask) % shaped.size()];
    const auto count = static_cast<uint16_t>(1 + (selector & kCountMask));
    if (access == modbus::RegisterAccess::Write) {
        const std::vector<uint16_t> words(count, kWordValue);
        return modbus::writeRequest(f.code, kWriteStart, words);
    }
    return modbus::readRequest(f.code, 0, count);
}

// The words an answer to `request` must carry: the count of a read, none for a write.
[[nodiscard]] inline size_t wordsAnswered(const modbus::Request& request) {
    return modbus::isWriteFunction(request.function) ? 0 : request.count;
}

}  // namespace nivo::fuzz
