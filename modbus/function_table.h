#pragma once
// The Modbus functions this client speaks, one row each: its code, its name, the shape of its
// request and reply, and how many registers one request may carry. The codec builds requests,
// tells a reply's length from its head and parses it by the row's shape; the clients, the
// traffic summaries, the simulator and the tests look functions up here. Plain constant data,
// readable from every thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nivo::modbus {

inline constexpr uint8_t kFnReadHoldingRegisters = 0x03;
inline constexpr uint8_t kFnWriteMultipleRegisters = 0x10;
inline constexpr uint8_t kExceptionBit = 0x80;

inline constexpr uint16_t kMaxReadCount = 125;   // registers in one read request
inline constexpr uint16_t kMaxWriteCount = 123;  // registers in one write request

// How a function's request and reply are laid out.
enum class RegisterAccess : uint8_t {
    // request: start, count; reply: byte count, then the words
    Read,
    // request: start, count, byte count, then the words; reply: start and count echoed
    Write,
};

struct ModbusFunction {
    uint8_t code;
    std::string_view name;  // as the protocol names it: "Read Holding Registers"
    RegisterAccess access;
    uint16_t maxCount;  // registers in one request
};

inline constexpr std::array<ModbusFunction, 2> kFunctions{{
    {kFnReadHoldingRegisters, "Read Holding Registers", RegisterAccess::Read, kMaxReadCount},
    {kFnWriteMultipleRegisters, "Write Multiple Registers", RegisterAccess::Write, kMaxWriteCount},
}};

// The row of that code; nullptr for a function not in the table (and for an exception's code).
[[nodiscard]] constexpr const ModbusFunction* modbusFunction(uint8_t code) {
    for (const ModbusFunction& f : kFunctions) {
        if (f.code == code) return &f;
    }
    return nullptr;
}

[[nodiscard]] constexpr bool isWriteFunction(uint8_t code) {
    const ModbusFunction* f = modbusFunction(code);
    return f != nullptr && f->access == RegisterAccess::Write;
}

// No code is listed twice, and none carries the exception bit.
static_assert([] {
    for (std::size_t i = 0; i < kFunctions.size(); ++i) {
        if ((kFunctions[i].code & kExceptionBit) != 0) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (kFunctions[j].code == kFunctions[i].code) return false;
        }
    }
    return true;
}());

}  // namespace nivo::modbus
