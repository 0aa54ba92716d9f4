// nivo-synth-recording: writes a made-up recording with a known answer, for trying the soiling
// summary and for its tests and benchmark. Not installed: it is a tool of the build.
#include <QCoreApplication>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/soiling/civil_day.h"
#include "synth/synth_recording.h"

namespace {

using nivo::synth::SynthPlan;

// Exit status for a command line that can't be used; a failed write gives 1 and a finished run or
// --help gives 0, so a script can tell them apart.
constexpr int kUsage = 2;
constexpr int kWriteFailed = 1;
constexpr int kMaxDays = 100000;
constexpr int kMaxIntervalSeconds = 86400;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;
constexpr double kMaxLongitude = 180.0;
constexpr double kMaxLatitude = 66.0;  // beyond the polar circles a day has no noon to find
constexpr double kMaxRatePercent = 100.0;
// Bounds the cloud share and also both noise options.
constexpr double kMaxShare = 0.99;

// The defaults quoted here are typed by hand from the initial values in SynthPlan and SynthSite,
// so a change there has to be made here too.
const char* const kHelp =
    "Usage: nivo-synth-recording --out FILE [options]\n"
    "Writes a made-up recording of a NIVO station, as Tools > Start Recording writes one, with a\n"
    "known soiling rate and known cleanings.\n"
    "\n"
    "  --out FILE            the recording to write (replaced whole)\n"
    "  --days N              days to record (default 30)\n"
    "  --interval S          seconds between reads (default 60)\n"
    "  --start YYYY-MM-DD    the first day (default 2026-06-01)\n"
    "  --longitude DEG       the site, degrees east (default 8.5)\n"
    "  --latitude DEG        degrees north (default 47)\n"
    "  --utc-offset +HH:MM   the offset the times are written with (default +02:00)\n"
    "  --rate PCT            the soiling ratio falls PCT % a day (default 0.3)\n"
    "  --clean-on N[,N...]   cleaned before day N (1 = the first day)\n"
    "  --clouds SHARE        share of the reads under a cloud, 0..0.99 (default 0.1)\n"
    "  --irradiance-noise R  relative noise of the irradiance (default 0.005)\n"
    "  --ratio-noise R       noise of the soiling ratio (default 0.002)\n"
    "  --seed N              the same seed gives the same file (default 1)\n";

// Parses the whole text or nothing. std::from_chars skips no blanks and takes no leading plus
// sign, so " 5" and "+5" fail, as do empty text and a number too large for T.
template <class T>
std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that doesn't fit, so "12x" yields 12 without an error;
    // comparing the end pointer is what rejects it.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Turns YYYY-MM-DD into days since 1970-01-01. The month is checked before daysInMonth() is asked
// about it, and the length check comes first so that the fixed positions exist.
std::optional<int32_t> dateOf(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = number<int>(text.substr(0, 4));
    const auto m = number<int>(text.substr(5, 2));
    const auto d = number<int>(text.substr(8, 2));
    if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > nivo::soiling::daysInMonth(*y, *m)) {
        return std::nullopt;
    }
    return nivo::soiling::daysFromCivil(*y, *m, *d);
}

// Turns +HH:MM into seconds east of UTC. The sign is read apart from the digits and applied to the
// whole sum: "-03:30" gives -(3 * 60 + 30) * 60 = -12600.
std::optional<int32_t> offsetOf(std::string_view text) {
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') {
        return std::nullopt;
    }
    const auto h = number<int>(text.substr(1, 2));
    const auto m = number<int>(text.substr(4, 2));
    if (!h || !m || *h > 14 || *m >= kMinutesPerHour) return std::nullopt;
    return (text[0] == '-' ? -1 : 1) * (*h * kMinutesPerHour + *m) * kSecondsPerMinute;
}

// Reads a comma-separated list of days, keeping its order and any repeats. One bad entry rejects
// the whole list, while empty text gives an empty list.
std::optional<std::vector<int>> daysOf(std::string_view text) {
    std::vector<int> days;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const auto day = number<int>(text.substr(0, comma));
        if (!day || *day < 1) return std::nullopt;
        // The command line counts days from 1 and the plan from 0: "3,10" becomes 2 and 9.
        days.push_back(*day - 1);
        // The last entry has no comma, and npos + 1 would wrap to 0 and read the same text again
        // without end.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return days;
}

// Returns the exit status so that main can report and leave in one statement.
int usage(const std::string& message) {
    std::fprintf(stderr, "nivo-synth-recording: %s\n(see --help)\n", message.c_str());
    return kUsage;
}

// A number within [lo, hi], stored by `set`.
template <class T>
auto within(T lo, T hi, void (*set)(SynthPlan&, T)) {
    // Captured by value, because the lambda is kept in the option table long after this call's
    // parameters are gone. Both bounds are themselves accepted.
    return [lo, hi, set](std::string_view text, SynthPlan& plan) {
        const auto v = number<T>(text);
        if (!v || *v < lo || *v > hi) return false;
        set(plan, *v);
        return true;
    };
}

// One option that takes a value: main finds it by name and hands the text to `take`, which writes
// into the plan.
struct Option {
    std::string_view name;
    std::function<bool(std::string_view, SynthPlan&)> take;  // false: a bad value
};

// Built on the first call and then reused. --help and --out are missing here because main handles
// them itself.
const std::vector<Option>& options() {
    static const std::vector<Option> table = {
        {"--days", within<int>(1, kMaxDays, [](SynthPlan& p, int v) { p.days = v; })},
        {"--interval",
         within<int>(1, kMaxIntervalSeconds, [](SynthPlan& p, int v) { p.intervalSeconds = v; })},
        {"--start",
         [](std::string_view text, SynthPlan& p) {
             const auto v = dateOf(text);
             // The plan is written only when the text parses, so a bad value leaves the field as
             // it was.
             if (v) p.firstDay = *v;
             return v.has_value();
         }},
        {"--longitude", within<double>(-kMaxLongitude, kMaxLongitude,
                                       [](SynthPlan& p, double v) { p.site.longitude = v; })},
        {"--latitude", within<double>(-kMaxLatitude, kMaxLatitude,
                                      [](SynthPlan& p, double v) { p.site.latitude = v; })},
        {"--utc-offset",
         [](std::string_view text, SynthPlan& p) {
             const auto v = offsetOf(text);
             if (v) p.site.utcOffsetSeconds = *v;
             return v.has_value();
         }},
        {"--rate", within<double>(0, kMaxRatePercent,
                                  [](SynthPlan& p, double v) { p.soilingPercentPerDay = v; })},
        {"--clean-on",
         [](std::string_view text, SynthPlan& p) {
             auto v = daysOf(text);
             // Replaces the list, so a repeated --clean-on overrides the earlier one and doesn't
             // add to it.
             if (v) p.cleaningDays = std::move(*v);
             return v.has_value();
         }},
        {"--clouds",
         within<double>(0, kMaxShare, [](SynthPlan& p, double v) { p.cloudShare = v; })},
        {"--irradiance-noise",
         within<double>(0, kMaxShare, [](SynthPlan& p, double v) { p.irradianceNoise = v; })},
        {"--ratio-noise",
         within<double>(0, kMaxShare, [](SynthPlan& p, double v) { p.ratioNoise = v; })},
        {"--seed", within<uint64_t>(0, UINT64_MAX, [](SynthPlan& p, uint64_t v) { p.seed = v; })},
    };
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SynthPlan plan;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        // Every option but --help takes a value, and this runs before the name is looked up, hence
        // the message that covers both cases.
        if (i + 1 >= argc) return usage(std::string(option) + " needs a value, or is unknown");
        // Steps past the value here, so the loop's own increment lands on the next option.
        const std::string_view value = argv[++i];
        if (option == "--out") {
            out = value;
            continue;
        }
        const auto& table = options();
        const auto it = std::find_if(table.begin(), table.end(),
                                     [&](const Option& o) { return o.name == option; });
        if (it == table.end()) return usage("unknown option " + std::string(option));
        if (!it->take(value, plan)) {
            return usage("bad value for " + std::string(option) + ": " + std::string(value));
        }
    }
    if (out.empty()) return usage("--out FILE is needed");

    // A result that tests true carries the error text; otherwise the recording was written.
    if (const auto error = nivo::synth::writeSynthRecording(QString::fromStdString(out), plan)) {
        std::fprintf(stderr, "nivo-synth-recording: cannot write %s: %s\n", out.c_str(),
                     error->toStdString().c_str());
        return kWriteFailed;
    }
    std::string cleanings;
    for (int day : plan.cleaningDays) {
        // A cleaning after the last recorded day can't show in the file: with 30 days, --clean-on
        // 31 is stored as 30 and left out of the expected answer.
        if (day >= plan.days) continue;
        cleanings += (cleanings.empty() ? "" : ", ") + nivo::soiling::dateText(plan.firstDay + day);
    }
    // The minus sign is part of the format, since the plan holds the daily fall as a positive
    // number: 0.3 prints as -0.300 %. The joined cleanings text is a temporary that lives until
    // the call ends, so its c_str() stays valid.
    std::printf("wrote %s: %d days every %d s\nexpected: %s; soiling rate -%.3f %% a day\n",
                out.c_str(), plan.days, plan.intervalSeconds,
                cleanings.empty() ? "no cleanings" : ("cleanings on " + cleanings).c_str(),
                plan.soilingPercentPerDay);
    return 0;
}
