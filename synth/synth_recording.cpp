/*
 * Makes up a soiling-station recording sample by sample and writes it as CSV. forEachRecord walks
 * the plan's local days, draws jitter, cloud shade and noise from one seeded random stream,
 * combines them with the clear-sky irradiance and the planned ratio, and packs the results into
 * register words. writeSynthRecording hands it a callback that gathers CSV lines into chunks for a
 * QSaveFile. Since the draws share one stream, adding, dropping or reordering one changes the
 * samples that follow for the same seed.
 */
#include "synth/synth_recording.h"

#include <QSaveFile>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "synth/clear_sky.h"
#include "synth/synth_random.h"

namespace nivo::synth {
namespace {

using soiling::kMsPerDay;
using soiling::kMsPerSecond;

constexpr double kLowestRatio = 0.3;  // soiling stops short of covering the cells
constexpr double kIscAtStc = 0.15;    // A at 1000 W/m²: the station's reference cells
constexpr double kStc = 1000.0;       // W/m²
constexpr double kMaxIrradiance = 2000.0;
constexpr double kCloudLeastShade = 0.15;  // a cloud leaves 15..50 % of the light
constexpr double kCloudMostShade = 0.5;
// Under a cloud the light is diffuse, and soiling dims diffuse light less: the ratio goes half
// way back to 1, and moves more.
constexpr double kCloudRatioRecovery = 0.5;
constexpr double kCloudNoiseFactor = 3.0;
constexpr double kCellTempAmbient = 20.0;  // °C, and what full sun adds
constexpr double kCellTempPerSun = 25.0;
constexpr double kPcbTemp = 30.0;
constexpr uint16_t kLtoMillivolts = 2450;
constexpr int kJitterMs = 250;  // reads come a little after their tick
constexpr double kHundredths = 100.0;
constexpr double kRatioScale = 10000.0;
constexpr double kMilli = 1000.0;
constexpr int kWordRange = 65536;
constexpr std::size_t kWriteChunkBytes = 1 << 20;

uint16_t word(double value) {
    // Out-of-range values saturate instead of wrapping: -3 becomes 0 and 70000 becomes 65535.
    return static_cast<uint16_t>(std::clamp(std::lround(value), 0L, long{kWordRange - 1}));
}

// A signed value as its 16-bit two's-complement word.
uint16_t signedWord(double value) {
    const long v = std::clamp(std::lround(value), long{-kWordRange / 2}, long{kWordRange / 2 - 1});
    // -1 becomes 65535 and -32768 becomes 32768; the clamp above keeps the sum within 16 bits.
    return static_cast<uint16_t>(v < 0 ? v + kWordRange : v);
}

int64_t localMidnightUtcMs(const SynthPlan& plan, int dayIndex) {
    // Local time runs ahead of UTC by the offset, so the offset is subtracted: at +3600 s, local
    // midnight is 23:00 UTC of the day before.
    return int64_t{plan.firstDay + dayIndex} * kMsPerDay -
           int64_t{plan.site.utcOffsetSeconds} * kMsPerSecond;
}

// Whether the next sample is under a cloud: a two-state chain whose long-run share of cloudy
// samples is the plan's, with clouds lasting cloudMinutes on average.
class Clouds {
public:
    explicit Clouds(const SynthPlan& plan) {
        // Capped below 1 because enter_ divides by 1 - share.
        const double share = std::clamp(plan.cloudShare, 0.0, 0.99);
        const double meanRun =
            std::max(1.0, plan.cloudMinutes * 60.0 / std::max(plan.intervalSeconds, 1));
        leave_ = 1.0 / meanRun;
        // In the long run as many samples enter a cloud as leave one: (1 - share) * enter = share
        // * leave. A share of 0.2 with runs of 10 samples gives leave 0.1 and enter 0.2 / (0.8 *
        // 10) = 0.025, and 0.025 / (0.025 + 0.1) is 0.2 again.
        enter_ = share <= 0 ? 0.0 : std::min(1.0, share / ((1.0 - share) * meanRun));
    }
    // The share of light the sample gets.
    double next(SynthRandom& random) {
        if (cloudy_) {
            if (random.uniform() < leave_) cloudy_ = false;
        } else if (random.uniform() < enter_) {
            cloudy_ = true;
            // Drawn once on entry, so a cloud keeps one depth for its whole run; a draw of 0.5
            // lets 0.325 of the light through.
            shade_ = kCloudLeastShade + (kCloudMostShade - kCloudLeastShade) * random.uniform();
        }
        return cloudy_ ? shade_ : 1.0;
    }

private:
    double enter_ = 0;
    double leave_ = 1;
    bool cloudy_ = false;
    double shade_ = 1;
};

}  // namespace

double plannedRatio(const SynthPlan& plan, int64_t utcMs) {
    // The sensor counts as clean at the start of the recording, even with no cleaning day planned.
    int64_t cleanedAt = localMidnightUtcMs(plan, 0);
    for (int day : plan.cleaningDays) {
        const int64_t at = localMidnightUtcMs(plan, day);
        // Cleanings still ahead of utcMs don't count yet, and taking the maximum lets the days
        // stand in any order.
        if (at <= utcMs) cleanedAt = std::max(cleanedAt, at);
    }
    const double daysSoiling = static_cast<double>(utcMs - cleanedAt) / kMsPerDay;
    // At 0.5 % per day, ten days after a cleaning give 1 - 0.005 * 10 = 0.95.
    return std::max(kLowestRatio, 1.0 - plan.soilingPercentPerDay / kHundredths * daysSoiling);
}

void forEachRecord(const SynthPlan& plan, const std::function<void(const ReadingRecord&)>& out) {
    SynthRandom random(plan.seed);
    Clouds clouds(plan);
    const QTimeZone zone(plan.site.utcOffsetSeconds);
    // At least one second: a step of 0 would keep the loop below from ending.
    const int64_t stepMs = int64_t{std::max(plan.intervalSeconds, 1)} * kMsPerSecond;
    const int64_t start = localMidnightUtcMs(plan, 0);
    const int64_t end = localMidnightUtcMs(plan, plan.days);
    // One record is reused for the whole run, so a callback that wants to keep one must copy it.
    ReadingRecord record;
    for (int64_t tick = start; tick < end; tick += stepMs) {
        // The jitter stays below the shortest step of 1000 ms, so the times keep rising.
        const int64_t t = tick + static_cast<int64_t>(random.uniform() * kJitterMs);
        const double light = clouds.next(random);
        const double clear = clearSkyIrradiance(plan.site, t);
        // The noise multiplies the light, so a clear-sky value of 0 stays 0.
        const double clean = std::clamp(
            clear * light * (1.0 + plan.irradianceNoise * random.normal()), 0.0, kMaxIrradiance);
        double ratio = plannedRatio(plan, t);
        double ratioNoise = plan.ratioNoise;
        if (light < 1.0) {
            // A ratio of 0.8 becomes 0.9 under a cloud.
            ratio += (1.0 - ratio) * kCloudRatioRecovery;
            ratioNoise *= kCloudNoiseFactor;
        }
        ratio = std::max(0.0, ratio + ratioNoise * random.normal());
        const double cleanCurrent =
            clean / kStc * kIscAtStc * (1.0 + plan.irradianceNoise * random.normal());
        // Taken from the already noisy clean current, so the two currents differ by exactly this
        // ratio before rounding.
        const double soiledCurrent = cleanCurrent * ratio;
        const double cellTemp = kCellTempAmbient + kCellTempPerSun * clean / kStc;

        record.time = QDateTime::fromMSecsSinceEpoch(t, zone);
        ++record.tryNumber;
        // The order is that of the station's registers. A ratio of 0.95 is stored as a loss of 500
        // and a ratio of 9500; noise can lift the ratio above 1, which makes the loss negative and
        // is why it goes through signedWord.
        record.words = {word(clean),
                        word(clean * ratio),
                        word(cleanCurrent * kMilli),
                        word(soiledCurrent * kMilli),
                        signedWord((1.0 - ratio) * kHundredths * kHundredths),
                        word(ratio * kRatioScale),
                        0,
                        0,
                        signedWord(cellTemp * kHundredths),
                        signedWord(kPcbTemp * kHundredths),
                        kLtoMillivolts};
        out(record);
    }
}

std::optional<QString> writeSynthRecording(const QString& path, const SynthPlan& plan) {
    // QSaveFile writes to a temporary file and replaces `path` at commit(), so an earlier file
    // there survives a failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    std::string chunk = readingCsvHeader();
    bool failed = false;
    // After a failed write the generator still runs to its end, as its callback can't stop it;
    // clearing the chunk regardless keeps memory bounded.
    const auto flush = [&] {
        if (!failed && file.write(chunk.data(), static_cast<qint64>(chunk.size())) !=
                           static_cast<qint64>(chunk.size())) {
            failed = true;
        }
        chunk.clear();
    };
    forEachRecord(plan, [&](const ReadingRecord& record) {
        chunk += readingCsvLine(record);
        if (chunk.size() >= kWriteChunkBytes) flush();
    });
    // Writes what is left below the chunk size, which for a plan of no days is just the header.
    flush();
    if (failed) {
        // Read before cancelWriting(), so that the reason reported is that of the failed write.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

}  // namespace nivo::synth
