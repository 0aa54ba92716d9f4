#include "cli/commands/soiling_command.h"

#include <QString>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "cli/commands/soiling_table.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "core/soiling/analysis.h"
#include "core/soiling/output/daily_csv.h"
#include "core/soiling/output/soiling_json.h"

namespace nivo::cli {
namespace {

constexpr double kMaxLongitude = 180.0;
constexpr double kMaxIrradiance = 2000.0;  // W/m²: above any sun on Earth
constexpr double kMaxNoonWindowHours = 12.0;
constexpr double kMsPerHour = 3600.0 * 1000.0;

UsageError usage(const std::string& text) {
    return UsageError{text};
}

std::optional<double> numberOf(const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

using Setter = std::function<std::optional<UsageError>(SoilingOptions&, const std::string&)>;

// A number within (lo, hi] or [lo, hi], given to `set`.
Setter numberInto(const std::string& name, double lo, double hi, bool loIncluded,
                  const std::string& what, std::function<void(SoilingOptions&, double)> set) {
    return [=](SoilingOptions& o, const std::string& text) -> std::optional<UsageError> {
        const auto v = numberOf(text);
        if (!v || *v > hi || *v < lo || (!loIncluded && *v == lo)) {
            return usage("--" + name + " must be " + what + ", not " + text);
        }
        set(o, *v);
        return std::nullopt;
    };
}

const std::map<std::string, Setter>& soilingOptions() {
    static const std::map<std::string, Setter> table = {
        {"longitude",
         numberInto("longitude", -kMaxLongitude, kMaxLongitude, true,
                    "degrees east from -180 to 180 (west negative)",
                    [](SoilingOptions& o, double v) { o.settings.daily.longitude = v; })},
        {"min-irradiance",
         numberInto("min-irradiance", 0, kMaxIrradiance, true, "W/m2 from 0 to 2000",
                    [](SoilingOptions& o, double v) { o.settings.daily.minIrradiance = v; })},
        {"noon-window",
         numberInto("noon-window", 0, kMaxNoonWindowHours, false, "hours after 0, up to 12",
                    [](SoilingOptions& o, double v) {
                        o.settings.daily.noonHalfWindow =
                            std::chrono::milliseconds(std::llround(v * kMsPerHour));
                    })},
        {"daily-yield",
         numberInto("daily-yield", 0, HUGE_VAL, false, "a number of kWh above 0",
                    [](SoilingOptions& o, double v) { o.settings.plant.dailyYieldKWh = v; })},
        {"price", numberInto("price", 0, HUGE_VAL, false, "a price above 0",
                             [](SoilingOptions& o, double v) { o.settings.plant.price = v; })},
        {"cleaning-cost",
         numberInto("cleaning-cost", 0, HUGE_VAL, false, "a cost above 0",
                    [](SoilingOptions& o, double v) { o.settings.plant.cleaningCost = v; })},
        {"format",
         [](SoilingOptions& o, const std::string& v) -> std::optional<UsageError> {
             const auto format = outputFormatOf(v);
             if (!format) return usage("--format must be table, json or csv");
             o.format = *format;
             return std::nullopt;
         }},
    };
    return table;
}

}  // namespace

std::variant<SoilingOptions, UsageError> parseSoilingOptions(
    const std::vector<std::string>& words) {
    SoilingOptions o;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.rfind("--", 0) != 0) {
            o.files.push_back(word);
            continue;
        }
        const std::size_t eq = word.find('=');
        const std::string name = word.substr(2, eq == std::string::npos ? eq : eq - 2);
        const auto it = soilingOptions().find(name);
        if (it == soilingOptions().end()) {
            return usage("--" + name + " does not go with soiling (see soiling --help)");
        }
        std::string value;
        if (eq != std::string::npos) {
            value = word.substr(eq + 1);
        } else if (i + 1 < words.size()) {
            value = words[++i];
        } else {
            return usage("--" + name + " needs a value");
        }
        if (auto error = it->second(o, value)) return *error;
    }
    if (o.files.empty()) return usage("soiling needs one or more recordings: soiling FILE...");
    return o;
}

std::optional<UsageError> checkSoilingInvocation(const Invocation& inv) {
    if (!inv.tcp.empty() || !inv.hostsFiles.empty() || inv.serial) {
        return usage(
            "soiling reads recordings, not a station: --tcp, --hosts and --serial do "
            "not go with it");
    }
    auto parsed = parseSoilingOptions(inv.arguments);
    if (auto* error = std::get_if<UsageError>(&parsed)) return *error;
    return std::nullopt;
}

ExitStatus runSoiling(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    auto parsed = parseSoilingOptions(inv.arguments);
    if (auto* error = std::get_if<UsageError>(&parsed)) {
        out.message(error->message);
        return ExitStatus::Usage;
    }
    const SoilingOptions& options = std::get<SoilingOptions>(parsed);
    std::vector<QString> paths;
    for (const std::string& f : options.files)
        paths.push_back(QString::fromLocal8Bit(f.c_str()));
    soiling::ReadProgress progress;
    progress.cancel = &interrupt.flag();
    auto result = soiling::analyseRecordings(paths, options.settings, progress);
    if (auto* error = std::get_if<soiling::ReadError>(&result)) {
        if (error->fault == soiling::ReadFault::Cancelled) return ExitStatus::Interrupted;
        out.message(error->text());
        return ExitStatus::Usage;
    }
    const soiling::Analysis& a = std::get<soiling::Analysis>(result);
    for (const std::string& note : a.read.notes)
        out.message(note);
    switch (options.format) {
        case OutputFormat::Json:
            out.data(soiling::soilingJson(a).toStdString());
            break;
        case OutputFormat::Csv:
            out.data(soiling::dailyCsv(a));
            break;
        case OutputFormat::Table:
            out.data(soilingTable(a));
            break;
    }
    if (a.summary.validDays == 0) {
        out.message(
            "no valid day: no day kept enough samples near solar noon (see the days' "
            "samples and why the others were not kept)");
        return ExitStatus::NoAnswer;
    }
    return ExitStatus::Success;
}

}  // namespace nivo::cli
