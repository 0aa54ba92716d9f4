#pragma once
// Why a line of a recording gave no row to analyse, listed once: the key the JSON counts it
// under and the text its messages say.
// Plain constant data.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nivo::soiling {

enum class SkipReason : uint8_t {
    CutShort,
    Malformed,
    EmptyValue,
    BadValue,
    RepeatedHeader,
    Duplicate,
    ClockSteppedBack,
};
inline constexpr std::size_t kSkipReasonCount = 7;

struct SkipReasonInfo {
    SkipReason reason;
    std::string_view key;   // "cut_short"
    std::string_view text;  // what a message about such a line says
};

// clang-format off
inline constexpr std::array<SkipReasonInfo, kSkipReasonCount> kSkipReasons{{
    {SkipReason::CutShort, "cut_short",
     "the last row is cut short (no line end): the program stopped while writing it, or is "
     "writing it now; skipped"},
    {SkipReason::Malformed, "malformed",
     "not a row of the recording (not the header's number of fields); skipped"},
    {SkipReason::EmptyValue, "empty_value",
     "the time, clean irradiance, a current or the soiling ratio is empty; skipped"},
    {SkipReason::BadValue, "bad_value",
     "the time or a value does not read as one; skipped"},
    {SkipReason::RepeatedHeader, "repeated_header",
     "the header again (recordings joined into one file); skipped"},
    {SkipReason::Duplicate, "duplicate",
     "an exact copy of another row; skipped"},
    {SkipReason::ClockSteppedBack, "clock_stepped_back",
     "earlier than the rows already analysed by more than the reorder window (the clock "
     "stepped back); skipped"},
}};
// clang-format on

[[nodiscard]] constexpr const SkipReasonInfo& skipReasonInfo(SkipReason r) {
    return kSkipReasons[static_cast<std::size_t>(r)];
}

static_assert([] {
    for (std::size_t i = 0; i < kSkipReasons.size(); ++i) {
        if (static_cast<std::size_t>(kSkipReasons[i].reason) != i) return false;
    }
    return true;
}());

}  // namespace nivo::soiling
