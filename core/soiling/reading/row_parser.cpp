/*
 * Splits one comma-separated line into fields, reads a time and four numbers from it, and yields
 * either a filled row or one skip reason. parseRow turns away a repeated header and a wrong field
 * count first, then passes the time to parseRecordingTime and the values to readNumber, and hashes
 * the line last. Values are written as they are read, so after a skip reason the row may be partly
 * overwritten.
 */
#include "core/soiling/reading/row_parser.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/soiling/civil_day.h"

namespace nivo::soiling {
namespace {

// The positions in "2026-12-15T14:03:07.250+01:00".
constexpr std::size_t kTimeLength = 29;
constexpr std::size_t kYear = 0, kMonth = 5, kDay = 8, kHour = 11, kMinute = 14, kSecond = 17,
                      kMillis = 20, kSign = 23, kOffsetHour = 24, kOffsetMinute = 27;
constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;
// The most fields a line is split into: beyond this it is malformed whatever the header says.
constexpr std::size_t kMaxFields = 64;

// `count` decimal digits at `at`, or -1.
int digits(std::string_view s, std::size_t at, std::size_t count) {
    // Nothing here checks bounds, so the length of `s` must be checked first. At most four digits
    // are asked for, which an int holds easily.
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The separators between the numbers, by position.
constexpr std::array<std::pair<std::size_t, char>, 7> kSeparators{
    {{4, '-'}, {7, '-'}, {10, 'T'}, {13, ':'}, {16, ':'}, {19, '.'}, {26, ':'}}};

bool punctuationAt(std::string_view s) {
    for (const auto& [at, c] : kSeparators) {
        if (s[at] != c) return false;
    }
    return s[kSign] == '+' || s[kSign] == '-';
}

// Empty is kept apart from Bad because parseRow gives them different skip reasons.
enum class NumberRead { Ok, Empty, Bad };

NumberRead readNumber(std::string_view field, float& out) {
    if (field.empty()) return NumberRead::Empty;
    double value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars stops at the first character it cannot use, so "12.5x" ends early and is Bad. It
    // also accepts "inf" and "nan", which only the isfinite test turns away.
    if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) {
        return NumberRead::Bad;
    }
    out = static_cast<float>(value);
    return NumberRead::Ok;
}

constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ULL;
constexpr int kHashShift = 32;

uint64_t mix(uint64_t h, uint64_t word) {
    // The multiplication carries differences upward only; the shift below folds the high half back
    // into the low bits.
    h = (h ^ word) * kHashMultiplier;
    return h ^ (h >> kHashShift);
}

}  // namespace

std::optional<RecordingTime> parseRecordingTime(std::string_view s) {
    // The length test must come first: the separator test and digits() index fixed positions.
    if (s.size() != kTimeLength || !punctuationAt(s)) return std::nullopt;
    const int year = digits(s, kYear, 4);
    const int month = digits(s, kMonth, 2);
    const int day = digits(s, kDay, 2);
    const int hour = digits(s, kHour, 2);
    const int minute = digits(s, kMinute, 2);
    const int second = digits(s, kSecond, 2);
    const int millis = digits(s, kMillis, 3);
    const int offsetHour = digits(s, kOffsetHour, 2);
    const int offsetMinute = digits(s, kOffsetMinute, 2);
    // A failed digits() gives -1, which the lower bounds catch. The offset's hours have no upper
    // bound here; the range test on the whole offset covers them.
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour >= kHoursPerDay ||
        minute < 0 || minute >= kMinutesPerHour || second < 0 || second >= kSecondsPerMinute ||
        millis < 0 || offsetHour < 0 || offsetMinute < 0 || offsetMinute >= kMinutesPerHour) {
        return std::nullopt;
    }
    // Needs a month already known to be 1 to 12. This is what refuses 2026-02-29.
    if (day > daysInMonth(year, month)) return std::nullopt;
    // The sign covers hours and minutes together: "-03:30" gives -(10800 + 1800) = -12600.
    const int32_t offset = (s[kSign] == '-' ? -1 : 1) *
                           (offsetHour * kSecondsPerHour + offsetMinute * kSecondsPerMinute);
    if (offset < kMinUtcOffsetSeconds || offset > kMaxUtcOffsetSeconds) return std::nullopt;
    RecordingTime t;
    t.localDay = daysFromCivil(year, month, day);
    t.offsetSeconds = offset;
    // Widened before multiplying, since 24856 days of 86400 seconds already exceed an int32_t.
    const int64_t localSeconds = int64_t{t.localDay} * kSecondsPerDay + hour * kSecondsPerHour +
                                 minute * kSecondsPerMinute + second;
    // Local time is ahead of UTC by the offset, so 14:03:07 at +01:00 becomes 13:03:07 UTC.
    t.utcMs = (localSeconds - offset) * kMsPerSecond + millis;
    return t;
}

uint64_t lineHash(std::string_view line) {
    // Starting from the length separates lines that the zero padding of the tail would otherwise
    // make alike.
    uint64_t h = line.size();
    std::size_t i = 0;
    for (; i + sizeof(uint64_t) <= line.size(); i += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, line.data() + i, sizeof word);
        h = mix(h, word);
    }
    // The zero to seven bytes left over: a 20-byte line gives two full words and a four-byte tail.
    uint64_t tail = 0;
    std::memcpy(&tail, line.data() + i, line.size() - i);
    return mix(h, tail);
}

std::optional<SkipReason> parseRow(std::string_view line, const RecordingLayout& layout,
                                   RecordingRow& row) {
    if (line.substr(0, 5) == "time," && isRecordingHeader(line)) {
        return SkipReason::RepeatedHeader;
    }
    // Field starts, and one past the last field's end.
    std::array<std::size_t, kMaxFields + 1> starts{};
    std::size_t fields = 1;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != ',') continue;
        // Tested before the write, so at 64 fields the last slot of `starts` is still free for the
        // end mark.
        if (fields == kMaxFields) return SkipReason::Malformed;
        starts[fields++] = i + 1;
    }
    if (fields != static_cast<std::size_t>(layout.fields)) return SkipReason::Malformed;
    // Acts as if a comma followed the line, so the last field needs no special case: "a,bc" has
    // starts 0, 2, 5, and field 1 is 5 - 1 - 2 = 2 long.
    starts[fields] = line.size() + 1;
    const auto field = [&](int index) {
        const auto i = static_cast<std::size_t>(index);
        return line.substr(starts[i], starts[i + 1] - 1 - starts[i]);
    };

    const std::string_view time = field(layout.time);
    if (time.empty()) return SkipReason::EmptyValue;
    const auto parsed = parseRecordingTime(time);
    // Only remembered for now, because an empty value found later takes precedence.
    bool bad = !parsed;
    bool empty = false;
    for (const auto& [index, out] :
         {std::pair{layout.clean, &row.clean}, std::pair{layout.ratio, &row.ratio},
          std::pair{layout.cleanCurrent, &row.cleanCurrent},
          std::pair{layout.soiledCurrent, &row.soiledCurrent}}) {
        switch (readNumber(field(index), *out)) {
            case NumberRead::Ok:
                break;
            case NumberRead::Empty:
                empty = true;
                break;
            case NumberRead::Bad:
                bad = true;
                break;
        }
    }
    if (empty) return SkipReason::EmptyValue;
    if (bad) return SkipReason::BadValue;
    // `parsed` holds a value here, since a failed time has already returned through `bad`.
    row.utcMs = parsed->utcMs;
    row.offsetSeconds = parsed->offsetSeconds;
    row.localDay = parsed->localDay;
    row.contentHash = lineHash(line);
    return std::nullopt;
}

}  // namespace nivo::soiling
