#pragma once
// A request as data: which function, which registers, and for a write the words. The clients and
// the device link take one of these rather than one method per function; the codec checks it
// against its function's row before anything is sent. Plain data.
#include <cstdint>
#include <span>
#include <vector>

#include "modbus/function_table.h"

namespace nivo::modbus {

struct Request {
    uint8_t function = kFnReadHoldingRegisters;
    uint16_t start = 0;
    uint16_t count = 0;           // registers read or written
    std::vector<uint16_t> words;  // a write's words, `count` of them; empty for a read
};

[[nodiscard]] inline Request readRequest(uint8_t function, uint16_t start, uint16_t count) {
    return Request{function, start, count, {}};
}

[[nodiscard]] inline Request writeRequest(uint8_t function, uint16_t start,
                                          std::span<const uint16_t> words) {
    return Request{function, start, static_cast<uint16_t>(words.size()),
                   std::vector<uint16_t>(words.begin(), words.end())};
}

[[nodiscard]] inline Request readHoldingRegisters(uint16_t start, uint16_t count) {
    return readRequest(kFnReadHoldingRegisters, start, count);
}

[[nodiscard]] inline Request writeMultipleRegisters(uint16_t start,
                                                    std::span<const uint16_t> words) {
    return writeRequest(kFnWriteMultipleRegisters, start, words);
}

}  // namespace nivo::modbus
