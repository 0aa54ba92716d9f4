/*
 * Builds the topic names a gateway publishes under and the JSON text of its status payloads. A
 * station's label goes through stationLevel() on its way into a topic; that function and
 * isTopicLevelSafe() share allowedInLevel(), so a label the check accepts comes out unchanged. The
 * prefix and the client id are joined in as they are given, with nothing replaced. Payload times
 * are worked out under localTimeMutex(), and free text is quoted by jsonString().
 */
#include "cli/mqtt/topics.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "cli/local_time.h"
#include "core/concat.h"
#include "core/readings/reading_csv.h"
#include "station/json_string.h"

namespace nivo::cli::mqtt {
namespace {

constexpr char32_t kReplacement = U'_';
constexpr char kHashMark = '~';
constexpr int kHashDigits = 8;
// The broker's own check of a topic (libmosquitto's and mosquitto's) refuses these.
constexpr char32_t kLastC0Control = 0x1F;
constexpr char32_t kFirstC1Control = 0x7F;
constexpr char32_t kLastC1Control = 0x9F;
constexpr char32_t kFirstNonCharacter = 0xFDD0;
constexpr char32_t kLastNonCharacter = 0xFDEF;
constexpr char32_t kPlaneMask = 0xFFFF;
constexpr char32_t kPlaneLastTwo = 0xFFFE;
// FNV-1a, 32 bits: the same name gives the same topic on every run and every machine.
constexpr uint32_t kFnvOffset = 2166136261U;
constexpr uint32_t kFnvPrime = 16777619U;

bool allowedInLevel(char32_t c) {
    if (c == U'/' || c == U'+' || c == U'#') return false;
    if (c <= kLastC0Control || (c >= kFirstC1Control && c <= kLastC1Control)) return false;
    if (c >= kFirstNonCharacter && c <= kLastNonCharacter) return false;
    // Masking drops the plane: U+1FFFE leaves 0xFFFE, which is not below 0xFFFE, so one comparison
    // refuses the last two code points of any plane.
    return (c & kPlaneMask) < kPlaneLastTwo;
}

// The characters of `text`; every byte that is not part of a UTF-8 character is U+FFFD.
std::u32string decoded(const std::string& text) {
    // UCS-4 gives one element per character; UTF-16 would split one above U+FFFF into two halves,
    // and allowedInLevel() judges whole characters.
    const QList<uint> units =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
    return {units.begin(), units.end()};
}

std::string encoded(const std::u32string& chars) {
    return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size()))
        .toUtf8()
        .toStdString();
}

std::string hashText(const std::string& text) {
    uint32_t h = kFnvOffset;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 would widen to 0xFFFFFFC3 and give another
        // hash, hence the cast.
        h ^= static_cast<unsigned char>(c);
        h *= kFnvPrime;
    }
    char buf[kHashDigits + 1];
    std::snprintf(buf, sizeof buf, "%08x", h);
    return buf;
}

// On the MQTT thread while the gateway's reads work out their own times.
std::string localIsoTimeText(const QDateTime& time) {
    const std::lock_guard lock(localTimeMutex());
    return isoTimeText(time);
}

std::string timeMember(const QDateTime& time) {
    return "\"time\":" + jsonString(localIsoTimeText(time));
}

std::string timeOrNull(const std::optional<QDateTime>& time) {
    return time ? jsonString(localIsoTimeText(*time)) : std::string("null");
}

}  // namespace

bool isTopicLevelSafe(const std::string& text) {
    if (text.size() > kMaxTopicLevelBytes) return false;
    // Valid UTF-8 comes back from decoding and encoding unchanged.
    const std::u32string chars = decoded(text);
    if (encoded(chars) != text) return false;
    return std::all_of(chars.begin(), chars.end(), allowedInLevel);
}

std::string stationLevel(const std::string& label) {
    std::u32string chars = decoded(label);
    std::replace_if(
        chars.begin(), chars.end(), [](char32_t c) { return !allowedInLevel(c); }, kReplacement);
    std::string level = encoded(chars);
    // Measured on the cleaned text, whose length can differ from the label's: a stray byte grows
    // to the three bytes of U+FFFD.
    if (level.size() <= kMaxTopicLevelBytes) return level;
    // Hashed from the label as given: long names that differ only in replaced characters would
    // share a topic if the cleaned text were hashed.
    const std::string tail = kHashMark + hashText(label);
    // Cut at a character's start: UTF-8 continuation bytes are 10xxxxxx.
    constexpr unsigned char kContinuationMask = 0xC0;
    constexpr unsigned char kContinuation = 0x80;
    // The tail is '~' and 8 digits, so 128 - 9 = 119 bytes are kept. If byte 119 continues a
    // character that began at 118, keep drops to 118 and the level is 127 bytes long.
    size_t keep = kMaxTopicLevelBytes - tail.size();
    while (keep > 0 &&
           (static_cast<unsigned char>(level[keep]) & kContinuationMask) == kContinuation)
        --keep;
    return level.substr(0, keep) + tail;
}

std::string Topics::reading(const std::string& label) const {
    return prefix + "/" + stationLevel(label) + "/reading";
}

std::string Topics::status(const std::string& label) const {
    return prefix + "/" + stationLevel(label) + "/status";
}

// One level deeper than a station's topics, so a station labelled "gateway" can't land on it.
std::string Topics::gatewayStatus() const {
    return prefix + "/gateway/" + clientId + "/status";
}

std::string Topics::gatewayDropped() const {
    return prefix + "/gateway/" + clientId + "/dropped";
}

std::string onlineJson(const QDateTime& time) {
    return "{\"status\":\"online\"," + timeMember(time) + "}";
}

std::string offlineJson(const std::string& reason, const std::optional<QDateTime>& lastGoodRead,
                        const std::optional<QDateTime>& nextTry, const QDateTime& time) {
    return "{\"status\":\"offline\",\"reason\":" + jsonString(reason) +
           ",\"last_good_read\":" + timeOrNull(lastGoodRead) +
           ",\"next_try\":" + timeOrNull(nextTry) + "," + timeMember(time) + "}";
}

std::string gatewayOnlineJson(size_t stations, const QDateTime& time) {
    return "{\"status\":\"online\",\"stations\":" + std::to_string(stations) + "," +
           timeMember(time) + "}";
}

std::string gatewayOfflineJson(const std::string& reason, const std::optional<QDateTime>& time) {
    std::string out = "{\"status\":\"offline\",\"reason\":" + jsonString(reason);
    if (time) out += concat(",", timeMember(*time));
    return out + "}";
}

std::string droppedJson(long long dropped, long long refused, long long queueBound,
                        const QDateTime& time) {
    return "{\"dropped\":" + std::to_string(dropped) + ",\"refused\":" + std::to_string(refused) +
           ",\"queue_bound\":" + std::to_string(queueBound) + "," + timeMember(time) + "}";
}

}  // namespace nivo::cli::mqtt
