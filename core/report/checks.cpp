#include "core/report/checks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/readings/measurement_decoding.h"
#include "core/report/communication_figures.h"
#include "core/report/value_summary.h"
#include "station/register_map.h"

namespace nivo::report {
namespace {

// What one check found: whether its threshold was met, the figure that decided it, and the
// threshold in words.
struct Judgement {
    bool met = false;
    std::string figure;
    std::string threshold;
};

struct CheckRow;
using Judge = Judgement (*)(const Report&, const CheckRow&);

struct CheckRow {
    std::string_view key;
    std::string_view title;
    Verdict missed;  // the verdict when the threshold is not met
    Judge judge;
    // Range checks only: the value and its plausible range, in the value's unit.
    Value value = Value::CleanIrradiance;
    double low = 0;
    double high = 0;
};

// ---- Thresholds -------------------------------------------------------------------------------

// Irradiance: clear sky gives about 1000-1100 W/m²; the edge of a cloud can focus more light for
// seconds (cloud enhancement, seen up to about 1800 W/m²). Above 2000 W/m² a cell reads wrong.
constexpr double kIrradianceLowWm2 = 0;
constexpr double kIrradianceHighWm2 = 2000;
// Cell and PCB temperatures: the industrial operating range of the station's electronics.
constexpr double kTemperatureLowC = -40;
constexpr double kTemperatureHighC = 85;
// Soiling ratio: soiled over clean. Dirt only lowers it; a little above 1 is normalization
// noise, far above it a swapped or mis-normalized cell.
constexpr double kSoilingRatioLow = 0;
constexpr double kSoilingRatioHigh = 1.2;
// The soiled cell may read at most this much above the clean one (means over the run) before the
// cells look swapped or the normalization stale...
constexpr double kSoiledAboveCleanTolerance = 0.05;
// ...judged only in enough light for a percentage to mean something.
constexpr double kCompareFromIrradianceWm2 = 50;
// Time-outs, CRC errors and replies cut short the run may show before it warns.
constexpr int kAllowedTimeoutsAndCrc = 0;
// The values that must move during a run: a frozen irradiance or temperature means a stuck
// measurement block. (The soiled cell's temperature is the clean cell's register.)
constexpr std::array<Value, 4> kMovingValues{Value::CleanIrradiance, Value::SoiledIrradiance,
                                             Value::CleanCellTemperature, Value::PcbTemperature};

constexpr double kPercent = 100;
constexpr int kPercentDecimals = 1;

// ---- Figures ----------------------------------------------------------------------------------

std::string withUnit(const std::string& text, const MeasurementValue& v) {
    return v.unit.empty() ? text : text + " " + std::string(v.unit);
}

std::string numberText(double x) {
    return x == std::floor(x) ? wholeText(static_cast<long long>(x)) : shortestText(x);
}

std::string rangeText(double low, double high, const MeasurementValue& v) {
    return withUnit(numberText(low) + " \u2013 " + numberText(high), v);
}

std::string countOf(int n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "Clean irradiance" -> "clean irradiance"; an abbreviation ("PCB temperature") stays.
std::string lowerFirst(std::string_view caption) {
    std::string s(caption);
    const auto upper = [&s](size_t i) {
        return i < s.size() && std::isupper(static_cast<unsigned char>(s[i]));
    };
    if (upper(0) && !upper(1)) {
        s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    }
    return s;
}

int answeredReads(const Report& r) {
    return static_cast<int>(
        std::count_if(r.reads.begin(), r.reads.end(), [](const ReadSample& s) { return s.ok; }));
}

// ---- Judges -----------------------------------------------------------------------------------

Judgement readsAnswered(const Report& r, const CheckRow&) {
    const int answered = answeredReads(r);
    return {answered == r.readsPlanned,
            std::to_string(answered) + " of " + std::to_string(r.readsPlanned) + " answered",
            "all " + std::to_string(r.readsPlanned) + " reads"};
}

// The faults are counted per try, so they are set against the tries: one request that timed out
// four times among three answered ones is "4 time-outs in 7 tries (4 requests)". A reply cut
// short is the same fault of the line as a bad CRC, and counts with it.
Judgement noTimeoutsOrCrc(const Report& r, const CheckRow&) {
    const CommunicationFigures& c = r.communication;
    const int timeouts =
        faultTries(c, modbus::ErrorKind::NoReply) + faultTries(c, modbus::ErrorKind::Timeout);
    const int crc = faultTries(c, modbus::ErrorKind::CrcMismatch);
    const int cutShort = faultTries(c, modbus::ErrorKind::CutShort);
    std::string found;
    const auto add = [&found](int n, std::string_view one, std::string_view many) {
        if (n > 0) found += (found.empty() ? "" : ", ") + countOf(n, one, many);
    };
    add(timeouts, "time-out", "time-outs");
    add(crc, "CRC error", "CRC errors");
    add(cutShort, "reply cut short", "replies cut short");
    return {timeouts + crc + cutShort <= kAllowedTimeoutsAndCrc,
            (found.empty() ? "none" : found) + " in " + countOf(c.tries, "try", "tries") + " (" +
                countOf(c.requests, "request", "requests") + ")",
            "none, retried tries included"};
}

Judgement firmwareNotOld(const Report& r, const CheckRow&) {
    const FirmwareResult& fw = r.firmware;
    const std::string threshold =
        "version " + std::to_string(station::kFirstFirmwareWithVersionRegister) + " or later";
    if (!fw.version) {
        return {false, fw.text + (fw.error.empty() ? "" : " (" + fw.error + ")"), threshold};
    }
    return {*fw.version >= station::kFirstFirmwareWithVersionRegister,
            "version " + std::to_string(*fw.version), threshold};
}

Judgement inRange(const Report& r, const CheckRow& row) {
    const MeasurementValue& v = measurementValue(row.value);
    const ValueSummary& s = summaryOf(r.values, row.value);
    const std::string threshold = rangeText(row.low, row.high, v);
    if (s.count == 0) return {false, "no answered read", threshold};
    const std::string figure =
        s.min == s.max ? withUnit(s.minText, v) : withUnit(s.minText + " \u2013 " + s.maxText, v);
    return {s.min >= row.low && s.max <= row.high, figure, threshold};
}

Judgement soiledNotAboveClean(const Report& r, const CheckRow&) {
    const MeasurementValue& v = measurementValue(Value::CleanIrradiance);
    const ValueSummary& clean = summaryOf(r.values, Value::CleanIrradiance);
    const ValueSummary& soiled = summaryOf(r.values, Value::SoiledIrradiance);
    const std::string threshold = "at most " + numberText(kSoiledAboveCleanTolerance * kPercent) +
                                  " % above (means, judged from " +
                                  withUnit(numberText(kCompareFromIrradianceWm2), v) + ")";
    if (clean.count == 0) return {false, "no answered read", threshold};
    const std::string means =
        "soiled " + soiled.meanText + ", clean " + withUnit(clean.meanText, v);
    if (clean.mean < kCompareFromIrradianceWm2) {
        return {true, means + ": too little light to compare", threshold};
    }
    const double above = soiled.mean / clean.mean - 1;
    const std::string sign = above > 0 ? "+" : "";
    return {above <= kSoiledAboveCleanTolerance,
            means + " (" + sign + fixedText(above * kPercent, kPercentDecimals) + " %)", threshold};
}

Judgement valuesChange(const Report& r, const CheckRow&) {
    const std::string threshold = "irradiance or a temperature not frozen";
    const int answered = answeredReads(r);
    if (answered < 2)
        return {false, countOf(answered, "answered read", "answered reads"), threshold};
    std::string moved;
    for (Value value : kMovingValues) {
        const ValueSummary& s = summaryOf(r.values, value);
        if (s.min == s.max) continue;
        moved += (moved.empty() ? "" : ", ") + lowerFirst(measurementValue(value).caption);
    }
    if (!moved.empty()) return {true, "changed: " + moved, threshold};
    return {false, "irradiance and temperatures frozen over " + std::to_string(answered) + " reads",
            threshold};
}

// ---- The table --------------------------------------------------------------------------------

// clang-format off
const std::array<CheckRow, 10> kChecks{{
    {"reads_answered", "Every read answered", Verdict::Fail, readsAnswered},
    {"no_timeouts_or_crc", "No time-out or CRC error in the run", Verdict::Warn, noTimeoutsOrCrc},
    {"firmware_not_old", "Firmware not old", Verdict::Fail, firmwareNotOld},
    {"clean_irradiance_range", "Clean irradiance plausible", Verdict::Fail, inRange,
     Value::CleanIrradiance, kIrradianceLowWm2, kIrradianceHighWm2},
    {"soiled_irradiance_range", "Soiled irradiance plausible", Verdict::Fail, inRange,
     Value::SoiledIrradiance, kIrradianceLowWm2, kIrradianceHighWm2},
    {"cell_temperature_range", "Cell temperature plausible", Verdict::Fail, inRange,
     Value::CleanCellTemperature, kTemperatureLowC, kTemperatureHighC},
    {"pcb_temperature_range", "PCB temperature plausible", Verdict::Fail, inRange,
     Value::PcbTemperature, kTemperatureLowC, kTemperatureHighC},
    {"soiling_ratio_range", "Soiling ratio plausible", Verdict::Fail, inRange,
     Value::SoilingRatio, kSoilingRatioLow, kSoilingRatioHigh},
    {"soiled_not_above_clean", "Soiled cell not above the clean one", Verdict::Warn,
     soiledNotAboveClean},
    {"values_change", "Values change during the run", Verdict::Warn, valuesChange},
}};
// clang-format on

}  // namespace

std::vector<CheckResult> evaluateChecks(const Report& report) {
    std::vector<CheckResult> out;
    for (const CheckRow& row : kChecks) {
        Judgement j = row.judge(report, row);
        out.push_back({std::string(row.key), std::string(row.title), std::move(j.threshold),
                       std::move(j.figure), j.met ? Verdict::Pass : row.missed});
    }
    return out;
}

Verdict worstVerdict(const std::vector<CheckResult>& checks) {
    Verdict worst = Verdict::Pass;
    for (const CheckResult& c : checks)
        worst = std::max(worst, c.verdict);
    return worst;
}

std::string_view verdictKey(Verdict v) {
    switch (v) {
        case Verdict::Warn:
            return "warn";
        case Verdict::Fail:
            return "fail";
        case Verdict::Pass:
            break;
    }
    return "pass";
}

std::string_view verdictLabel(Verdict v) {
    switch (v) {
        case Verdict::Warn:
            return "WARN";
        case Verdict::Fail:
            return "FAIL";
        case Verdict::Pass:
            break;
    }
    return "PASS";
}

}  // namespace nivo::report
