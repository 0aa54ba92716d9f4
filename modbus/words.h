#pragma once
// Modbus's 16-bit words in byte buffers: big-endian (high byte first) everywhere but the RTU
// CRC, which goes low byte first. Pure.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nivo::modbus {

inline constexpr int kBitsPerByte = 8;
inline constexpr uint16_t kLowByte = 0xFF;

[[nodiscard]] constexpr uint8_t highByte(uint16_t v) {
    return static_cast<uint8_t>(v >> kBitsPerByte);
}
[[nodiscard]] constexpr uint8_t lowByte(uint16_t v) {
    return static_cast<uint8_t>(v & kLowByte);
}

inline void appendWord(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(highByte(v));
    out.push_back(lowByte(v));
}

inline void putWordAt(std::span<uint8_t> b, std::size_t at, uint16_t v) {
    b[at] = highByte(v);
    b[at + 1] = lowByte(v);
}

[[nodiscard]] inline uint16_t wordAt(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint16_t>((b[at] << kBitsPerByte) | b[at + 1]);
}

// The RTU CRC as it stands in a frame: low byte first.
[[nodiscard]] inline uint16_t crcAt(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << kBitsPerByte));
}

}  // namespace nivo::modbus
