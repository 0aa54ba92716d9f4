/*
 * Writes one CSV line for each day of the analysis, valid or not, so a reader has to filter on the
 * last column.
 */
#include "core/soiling/output/daily_csv.h"

#include "core/soiling/civil_day.h"
#include "core/soiling/output/soiling_texts.h"

namespace nivo::soiling {
namespace {

constexpr int kRatioDecimals = 6;
constexpr int kInsolationDecimals = 1;

}  // namespace

std::string dailyCsv(const Analysis& analysis) {
    std::string csv = "date,soiling_ratio,insolation_Wh_m2,valid\r\n";
    for (const DayValue& d : analysis.read.days) {
        // A missing ratio leaves its field empty but keeps the comma, so the columns stay aligned.
        csv += dateText(d.day) + "," +
               (d.soilingRatio ? fixed(*d.soilingRatio, kRatioDecimals) : std::string()) + "," +
               fixed(d.insolationWhM2, kInsolationDecimals) + "," + (d.valid ? "true" : "false") +
               "\r\n";
    }
    return csv;
}

}  // namespace nivo::soiling
