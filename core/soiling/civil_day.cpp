/*
 * Writes day numbers, UTC offsets and moments as text. A moment is shifted to its local time,
 * split into a day and the seconds within that day, and then put together from the other two texts
 * and the clock time.
 */
#include "core/soiling/civil_day.h"

#include <cstdio>
#include <cstdlib>

namespace nivo::soiling {
namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int kTextRoom = 40;

// Rounds down where plain division rounds towards zero, so moments before 1970 fall on the right
// day: -1 second over 86400 gives day -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

std::string dateText(int32_t day) {
    const CivilDate d = civilFromDays(day);
    char text[kTextRoom];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

std::string offsetText(int32_t offsetSeconds) {
    // The sign is written separately, so the digits come from the magnitude: -12600 s is 210
    // minutes, "-03:30".
    const int minutes = std::abs(offsetSeconds) / kSecondsPerMinute;
    char text[kTextRoom];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+',
                  minutes / kMinutesPerHour, minutes % kMinutesPerHour);
    return text;
}

std::string momentText(int64_t utcMs, int32_t offsetSeconds) {
    const int64_t localSeconds = floorDiv(utcMs, kMsPerSecond) + offsetSeconds;
    const auto day = static_cast<int32_t>(floorDiv(localSeconds, kSecondsPerDay));
    const int64_t inDay = localSeconds - int64_t{day} * kSecondsPerDay;
    char text[kTextRoom];
    std::snprintf(text, sizeof text, "%sT%02d:%02d:%02d%s", dateText(day).c_str(),
                  static_cast<int>(inDay / kSecondsPerHour),
                  static_cast<int>(inDay / kSecondsPerMinute % kMinutesPerHour),
                  static_cast<int>(inDay % kSecondsPerMinute), offsetText(offsetSeconds).c_str());
    return text;
}

}  // namespace nivo::soiling
