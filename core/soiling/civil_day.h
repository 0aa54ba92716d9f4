#pragma once
// Calendar days as plain numbers: days since 1970-01-01 in the proleptic Gregorian calendar, so
// that days are counted, compared and fitted without a date type (the arithmetic of the
// well-known days-from-civil algorithm).
// Pure, any thread.
#include <cstdint>
#include <string>

namespace nivo::soiling {

inline constexpr int64_t kMsPerSecond = 1000;
inline constexpr int64_t kSecondsPerDay = 86400;
inline constexpr int64_t kMsPerDay = kSecondsPerDay * kMsPerSecond;

struct CivilDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31

    bool operator==(const CivilDate&) const = default;
};

[[nodiscard]] constexpr int32_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

[[nodiscard]] constexpr CivilDate civilFromDays(int32_t z) {
    z += 719468;
    const int32_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int32_t doe = z - era * 146097;
    const int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int32_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400) + (m <= 2 ? 1 : 0);
    return {y, m, d};
}

[[nodiscard]] constexpr bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

[[nodiscard]] constexpr int daysInMonth(int y, int m) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2000, 3, 1) == 11017);
static_assert(civilFromDays(11017) == CivilDate{2000, 3, 1});

// "2026-06-01".
[[nodiscard]] std::string dateText(int32_t day);
// "+01:00", "-03:30".
[[nodiscard]] std::string offsetText(int32_t offsetSeconds);
// A moment as the recording writes it, to the second, at the given offset:
// "2026-06-01T13:28:10+02:00".
[[nodiscard]] std::string momentText(int64_t utcMs, int32_t offsetSeconds);

}  // namespace nivo::soiling
