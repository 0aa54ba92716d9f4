/*
 * Builds the JSON document of an analysis from small helpers, one for each kind of object, which
 * soilingJson gathers under one root. Figures pass through number, which rounds them and turns
 * what is missing or not finite into null, while the settings go out unrounded. Keys are present
 * even when their value is null, so a reader can rely on the shape. Nothing is computed anew here
 * beyond rounding and changes of unit.
 */
#include "core/soiling/output/soiling_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "core/soiling/civil_day.h"
#include "core/soiling/output/soiling_texts.h"

namespace nivo::soiling {
namespace {

// Decimals kept of each kind of figure: beyond what the data can tell, short of noise.
constexpr int kRatioDecimals = 6;
// Also used for the soiling loss, which is a plain percentage.
constexpr int kRateDecimals = 5;        // % a day
constexpr int kInsolationDecimals = 1;  // Wh/m²
// Also used for the energy lost, in kWh a day.
constexpr int kMoneyDecimals = 2;
constexpr int kDaysDecimals = 2;
constexpr double kMsPerHour = 3600.0 * 1000.0;
constexpr double kMsPerMinute = 60.0 * 1000.0;
constexpr double kPercent = 100.0;

// fromStdString reads the bytes as UTF-8.
QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// JSON has no NaN or infinity, so these become null. Otherwise rounds by scaling: 0.98765449 at 6
// decimals becomes 987654.49, then 987654, then 0.987654.
QJsonValue number(double v, int decimals) {
    if (!std::isfinite(v)) return QJsonValue();
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

// Calls the overload above with the plain double, so a present but non-finite value is null too.
QJsonValue number(const std::optional<double>& v, int decimals) {
    return v ? number(*v, decimals) : QJsonValue();
}

// QJsonValue has constructors for several number types. Where int64_t is long rather than qint64's
// long long, the call would be ambiguous without this cast.
QJsonValue count(int64_t n) {
    return static_cast<qint64>(n);
}

// Invalid days are written as well, with the counts of rows not kept that help to explain them.
// The solar noon is held in UTC and passed to momentText with the day's own offset.
QJsonObject dayJson(const DayValue& d) {
    return {
        {"date", text(dateText(d.day))},
        {"soiling_ratio", number(d.soilingRatio, kRatioDecimals)},
        {"insolation_Wh_m2", number(d.insolationWhM2, kInsolationDecimals)},
        {"samples", count(d.samples)},
        {"valid", d.valid},
        {"current_ratio", number(d.currentRatio, kRatioDecimals)},
        {"rows", count(d.rows)},
        {"not_kept", QJsonObject{{"dark", count(d.dark)},
                                 {"outside_window", count(d.outsideWindow)},
                                 {"unstable", count(d.unstable)}}},
        {"solar_noon", d.solarNoonUtcMs
                           ? QJsonValue(text(momentText(*d.solarNoonUtcMs, d.offsetSeconds)))
                           : QJsonValue()},
    };
}

QJsonObject intervalJson(const SoilingInterval& i) {
    const auto rate = [&i](double slope) {
        // An interval without a fit holds zeros, which would read as a measured rate of zero; null
        // keeps the two apart. A fitted slope of -0.0012 a day is written as -0.12.
        return i.fitted ? number(slope * kPercent, kRateDecimals) : QJsonValue();
    };
    return {
        {"start", text(dateText(i.start))},
        {"end", text(dateText(i.end))},
        {"valid_days", i.validDays},
        {"length_days", i.lengthDays()},
        {"rate_percent_per_day", rate(i.slopePerDay)},
        {"rate_low", rate(i.slopeLow)},
        {"rate_high", rate(i.slopeHigh)},
        {"fitted", i.fitted},
    };
}

QJsonObject summaryJson(const Analysis& a) {
    const Summary& s = a.summary;
    // When there is no cleaning interval its four figures are null together, and
    // cleaning_interval_note carries the reason; when there is one, the note is null.
    const auto& c = s.cleaningInterval;
    return {
        {"soiling_ratio", number(s.soilingRatio, kRatioDecimals)},
        {"soiling_loss_percent", number(s.lossPercent, kRateDecimals)},
        {"rate_percent_per_day", number(s.ratePercentPerDay, kRateDecimals)},
        {"rate_low", number(s.rateLow, kRateDecimals)},
        {"rate_high", number(s.rateHigh, kRateDecimals)},
        {"cleanings", s.cleanings},
        {"cleaning_threshold", number(a.cleanings.threshold, kRatioDecimals)},
        {"days", s.days},
        {"valid_days", s.validDays},
        {"cleaning_interval_days", c ? number(c->days, kDaysDecimals) : QJsonValue()},
        {"energy_lost_kWh_per_day",
         c ? number(c->energyLostKWhPerDay, kMoneyDecimals) : QJsonValue()},
        {"money_lost_per_day", c ? number(c->moneyLostPerDay, kMoneyDecimals) : QJsonValue()},
        {"cost_per_day", c ? number(c->costPerDay, kMoneyDecimals) : QJsonValue()},
        {"cleaning_interval_note",
         s.noCleaningInterval
             ? QJsonValue(text(std::string(noCleaningIntervalText(*s.noCleaningInterval))))
             : QJsonValue()},
    };
}

// Echoes the settings the analysis used, so that a result can be reproduced. Durations are held in
// milliseconds and written in the unit their key names: 5,400,000 ms is 1.5 h or 90 min.
// noon_window_h takes noonHalfWindow as it is, not doubled. Plant figures that were not given are
// null.
QJsonObject settingsJson(const Settings& s) {
    const PlantFigures& p = s.plant;
    return {
        {"min_irradiance_W_m2", s.daily.minIrradiance},
        {"noon_window_h", static_cast<double>(s.daily.noonHalfWindow.count()) / kMsPerHour},
        {"stable_tolerance", s.daily.stableTolerance},
        {"stable_gap_min", static_cast<double>(s.daily.stableGap.count()) / kMsPerMinute},
        {"min_samples", s.daily.minSamples},
        {"min_span_min", static_cast<double>(s.daily.minSpan.count()) / kMsPerMinute},
        {"cleaning_min_rise", s.cleaning.minRise},
        {"cleaning_fence_factor", s.cleaning.fenceFactor},
        {"min_interval_days", s.intervals.minValidDays},
        {"confidence", s.intervals.confidence},
        {"reorder_window_min", static_cast<double>(s.read.reorderWindow.count()) / kMsPerMinute},
        {"daily_yield_kWh", p.dailyYieldKWh ? QJsonValue(*p.dailyYieldKWh) : QJsonValue()},
        {"price", p.price ? QJsonValue(*p.price) : QJsonValue()},
        {"cleaning_cost", p.cleaningCost ? QJsonValue(*p.cleaningCost) : QJsonValue()},
    };
}

QJsonObject rowsJson(const RowCounts& rows) {
    QJsonObject skipped;
    // Reasons with a count of zero are written too, unlike in rowsText. The reason's value is the
    // index into rows.skipped, so that array needs a slot for each entry of kSkipReasons.
    for (const SkipReasonInfo& r : kSkipReasons) {
        // The length is passed along, so the key need not end in a null character.
        skipped.insert(QString::fromUtf8(r.key.data(), static_cast<qsizetype>(r.key.size())),
                       count(rows.skipped[static_cast<std::size_t>(r.reason)]));
    }
    return {{"read", count(rows.read)}, {"kept", count(rows.kept())}, {"skipped", skipped}};
}

}  // namespace

QByteArray soilingJson(const Analysis& a) {
    QJsonArray days;
    for (const DayValue& d : a.read.days)
        days.append(dayJson(d));
    QJsonArray cleanings;
    for (const Cleaning& c : a.cleanings.cleanings)
        cleanings.append(
            QJsonObject{{"date", text(dateText(c.day))}, {"rise", number(c.rise, kRatioDecimals)}});
    QJsonArray intervals;
    for (const SoilingInterval& i : a.intervals)
        intervals.append(intervalJson(i));
    QJsonArray files;
    for (const std::string& f : a.read.files)
        files.append(text(f));
    QJsonArray notes;
    for (const std::string& n : a.read.notes)
        notes.append(text(n));
    const DailySettings& daily = a.settings.daily;
    // The method key is for programs and the text for people; both depend on whether a longitude
    // is set, so they agree with the longitude field beside them.
    const QJsonObject noon{
        {"method", text(noonMethodKey(daily))},
        {"longitude", daily.longitude ? QJsonValue(*daily.longitude) : QJsonValue()},
        {"text", text(noonMethodText(daily))},
    };
    // QJsonObject keeps its keys sorted, so the order here is not the order in the output; the
    // arrays do keep theirs.
    const QJsonObject root{
        {"days", days},
        {"cleanings", cleanings},
        {"intervals", intervals},
        {"summary", summaryJson(a)},
        {"rows", rowsJson(a.read.rows)},
        {"noon", noon},
        {"settings", settingsJson(a.settings)},
        {"files", files},
        {"notes", notes},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace nivo::soiling
