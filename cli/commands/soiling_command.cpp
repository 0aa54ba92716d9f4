/*
 * Turns recordings into a soiling summary without talking to a station. soilingOptionRows supplies
 * the parser's rows, whose handlers check a value and store it in the invocation's SoilingOptions.
 * runSoiling later reads that same struct, hands the files and settings to analyseRecordings and
 * writes the result as a table, JSON or CSV. Notes about the files go out as messages ahead of the
 * data. The exit status is chosen after the output, so an analysis without a valid day is still
 * written.
 */
#include "cli/commands/soiling_command.h"

#include <QString>
#include <charconv>
#include <cmath>
#include <functional>
#include <vector>

#include "cli/commands/soiling_table.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "core/soiling/analysis.h"
#include "core/soiling/output/daily_csv.h"
#include "core/soiling/output/soiling_json.h"

namespace nivo::cli {
namespace {

const char* const kSoiling =
    R"(Usage: nivo-cli soiling FILE... [--longitude DEG] [--min-irradiance W]
                [--noon-window H] [--daily-yield KWH] [--price P] [--cleaning-cost C]
                [--format table|json|csv]

The soiling summary of recordings (Tools > Start Recording's files, or read
--format csv's lines), one file or many in any order: each day's soiling ratio
from its bright, stable samples near solar noon, the cleanings, the soiling rate
between them with its 95 % confidence interval, and the cleaning interval that
pays. Messages about the files (a row cut short, a clock that stepped back)
name the file and line, on standard error.

  --longitude DEG      degrees east (west negative): solar noon from it and the
                       equation of time; without it, each day's irradiance-
                       weighted centre of its samples
  --min-irradiance W   least clean irradiance of a kept sample (default 500 W/m2)
  --noon-window H      hours either side of solar noon (default 2)
  --daily-yield KWH    the plant's daily yield, kWh a day
  --price P            the price of a kWh
  --cleaning-cost C    the cost of one cleaning; with the two above, the
                       cleaning interval that costs least
  --format F           table (default), json, or csv (the daily values:
                       date,soiling_ratio,insolation_Wh_m2,valid)

Exit status 0; 2 for bad usage, a file that cannot be read or is not a
recording (named on standard error); 3 when no day is valid (the summary is
still written).

)";

// The refusal texts in soilingOptionRows and the help spell some of these limits out in words, so
// a change here needs the same change there.
constexpr double kMaxLongitude = 180.0;
constexpr double kMaxIrradiance = 2000.0;  // W/m²: above any sun on Earth
constexpr double kMaxNoonWindowHours = 12.0;
constexpr double kMsPerHour = 3600.0 * 1000.0;

// Takes the text as a number only if the whole of it is one: "12abc" stops from_chars early and is
// refused, and so are an empty text and a leading space or plus sign. from_chars also reads "inf"
// and "nan", which isfinite turns away. The decimal point is a dot in any locale.
std::optional<double> numberOf(const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// A number within (lo, hi] or [lo, hi], given to `set`.
OptionRow numberInto(const std::string& name, double lo, double hi, bool loIncluded,
                     const std::string& what, std::function<void(SoilingOptions&, double)> set) {
    // The handler runs after this function has returned, so it captures name, limits and setter by
    // value. A reference capture would dangle.
    return {name, true,
            [=](Invocation& inv, PendingSerial&, const std::string& text) -> OptionError {
                const auto v = numberOf(text);
                // With loIncluded false the low end itself is refused: a noon window of 0 fails
                // while 12 passes, but a longitude of -180 is fine. A `hi` of HUGE_VAL means no
                // upper limit, since numberOf lets no infinity through.
                if (!v || *v > hi || *v < lo || (!loIncluded && *v == lo)) {
                    return usage("--" + name + " must be " + what + ", not " + text);
                }
                set(optionsOf<SoilingOptions>(inv), *v);
                return std::nullopt;
            }};
}

// The summary's formats, by --format's names.
const std::vector<std::pair<std::string, SoilingOutput>> kOutputs = {
    {"table", SoilingOutput::Table}, {"json", SoilingOutput::Json}, {"csv", SoilingOutput::Csv}};

}  // namespace

OptionRows soilingOptionRows() {
    return {
        numberInto("longitude", -kMaxLongitude, kMaxLongitude, true,
                   "degrees east from -180 to 180 (west negative)",
                   [](SoilingOptions& o, double v) { o.settings.daily.longitude = v; }),
        numberInto("min-irradiance", 0, kMaxIrradiance, true, "W/m2 from 0 to 2000",
                   [](SoilingOptions& o, double v) { o.settings.daily.minIrradiance = v; }),
        numberInto("noon-window", 0, kMaxNoonWindowHours, false, "hours after 0, up to 12",
                   [](SoilingOptions& o, double v) {
                       // The window is kept in whole milliseconds, so hours are scaled and
                       // rounded: 1.5 hours become 5,400,000 ms.
                       o.settings.daily.noonHalfWindow =
                           std::chrono::milliseconds(std::llround(v * kMsPerHour));
                   }),
        numberInto("daily-yield", 0, HUGE_VAL, false, "a number of kWh above 0",
                   [](SoilingOptions& o, double v) { o.settings.plant.dailyYieldKWh = v; }),
        numberInto("price", 0, HUGE_VAL, false, "a price above 0",
                   [](SoilingOptions& o, double v) { o.settings.plant.price = v; }),
        numberInto("cleaning-cost", 0, HUGE_VAL, false, "a cost above 0",
                   [](SoilingOptions& o, double v) { o.settings.plant.cleaningCost = v; }),
        {"format", true,
         [](Invocation& inv, PendingSerial&, const std::string& v) -> OptionError {
             std::vector<std::string> names;
             for (const auto& [name, output] : kOutputs) {
                 if (name == v) {
                     optionsOf<SoilingOptions>(inv).format = output;
                     return std::nullopt;
                 }
                 // Names gather while the search goes on, so by the time the loop ends without a
                 // match the list is complete for the refusal. A format added to kOutputs is
                 // accepted and listed without a change here, but needs its own case in
                 // runSoiling's switch.
                 names.push_back(name);
             }
             return usage("--format must be " + orList(names));
         }},
    };
}

ExitStatus runSoiling(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    const SoilingOptions& options = inv.as<SoilingOptions>();
    std::vector<QString> paths;
    // The words come from the command line in the system's local encoding, so they are decoded as
    // such; reading them as UTF-8 could miss files with accented names on some systems.
    for (const std::string& f : inv.words)
        paths.push_back(QString::fromLocal8Bit(f.c_str()));
    soiling::ReadProgress progress;
    // Points at the interrupt's own flag and not a copy, so a Ctrl+C during the analysis is seen
    // by it.
    progress.cancel = &interrupt.flag();
    auto result = soiling::analyseRecordings(paths, options.settings, progress);
    if (auto* error = std::get_if<soiling::ReadError>(&result)) {
        // A cancelled analysis comes back as a ReadError too. It is picked out first, so Ctrl+C
        // does not end as a message about a bad file with the usage status.
        if (error->fault == soiling::ReadFault::Cancelled) return ExitStatus::Interrupted;
        out.message(error->text());
        return ExitStatus::Usage;
    }
    // A reference into `result`, which therefore has to live until the output is written.
    const soiling::Analysis& a = std::get<soiling::Analysis>(result);
    for (const std::string& note : a.read.notes)
        out.message(note);
    switch (options.format) {
        case SoilingOutput::Json:
            out.data(soiling::soilingJson(a).toStdString());
            break;
        case SoilingOutput::Csv:
            out.data(soiling::dailyCsv(a));
            break;
        case SoilingOutput::Table:
            out.data(soilingTable(a));
            break;
    }
    // Judged last: the summary is already out, and this adds the reason and status 3 to it.
    if (a.summary.validDays == 0) {
        out.message(
            "no valid day: no day kept enough samples near solar noon (see the days' "
            "samples and why the others were not kept)");
        return ExitStatus::NoAnswer;
    }
    return ExitStatus::Success;
}

std::string soilingHelp() {
    return kSoiling;
}

}  // namespace nivo::cli
