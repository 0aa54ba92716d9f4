#pragma once
// The measurement block's moving values: a sunny day that drifts slowly, as functions of time so
// that they need no thread of their own. Pure.
#include <chrono>
#include <cstdint>

namespace nivo::sim {

// The word of measured register `reg` after `elapsed` time, scaled as the table of values says.
// The normalization values are stored settings and not computed here.
[[nodiscard]] uint16_t measuredWord(uint16_t reg, std::chrono::duration<double> elapsed);

}  // namespace nivo::sim
