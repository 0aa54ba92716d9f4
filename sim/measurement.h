#pragma once
// The measurement block's moving values: a sunny day that drifts slowly, as functions of time so
// that they need no thread of their own. Pure.
#include <chrono>
#include <cstdint>

namespace nivo::sim {

// The word of measurement register `reg` (0..5, 8..10) after `elapsed` time. Registers 6 and 7
// (normalization values) are stored settings and not computed here.
[[nodiscard]] uint16_t measuredWord(uint16_t reg, std::chrono::duration<double> elapsed);

}  // namespace nivo::sim
