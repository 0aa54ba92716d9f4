// The soiling summary's streaming pass against a pandas script doing the same filtering and daily
// aggregation, over a made-up year of readings every 10 s (3.15 million rows): both as whole
// processes on the same file, page cache warm, medians of a few runs; wall time, the ratio and
// peak RSS.
//   bench_soiling_pass [days] [interval-s] [runs]   driver (default 365 days, 10 s, 3 runs)
//   bench_soiling_pass --pass FILE LONGITUDE        the pass alone (run by the driver)
// NIVO_PYTHON names the Python with pandas (default /usr/bin/python3, Debian's).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/soiling/analysis.h"
#include "synth/synth_recording.h"

namespace {

// The program plays two roles, picked by the command line. As the driver it writes one synthetic
// recording into a temporary directory, then starts itself with --pass and the pandas script in
// turn on that file. As the child it analyses the file once and prints its counts. runChild()
// turns each process into a Run, and median() reduces each side's runs to the figures printed at
// the end. The children inherit the driver's standard output, so their lines appear among its own,
// and a child that fails ends the whole benchmark.
constexpr int kDefaultDays = 365;
constexpr int kDefaultInterval = 10;
constexpr int kDefaultRuns = 3;
constexpr double kKibPerMib = 1024.0;
constexpr double kBytesPerMib = 1024.0 * 1024.0;

// A read error returns 1, which runChild() in the driver takes as a failed run, so an unreadable
// file never yields a timing.
int pass(const char* file, const char* longitude) {
    nivo::soiling::Settings settings;
    settings.daily.longitude = std::atof(longitude);
    auto result = nivo::soiling::analyseRecordings({QString::fromLocal8Bit(file)}, settings, {});
    if (auto* e = std::get_if<nivo::soiling::ReadError>(&result)) {
        std::fprintf(stderr, "%s\n", e->text().c_str());
        return 1;
    }
    const auto& a = std::get<nivo::soiling::Analysis>(result);
    double sum = 0;
    int valid = 0;
    for (const auto& d : a.read.days) {
        // The ratio is dereferenced for valid days only; the others still count in the printed
        // number of days.
        if (!d.valid) continue;
        ++valid;
        sum += *d.soilingRatio;
    }
    std::printf("rows %lld, days %zu, valid %d, mean daily ratio %.6f\n",
                static_cast<long long>(a.read.rows.read), a.read.days.size(), valid,
                valid > 0 ? sum / valid : 0.0);
    return 0;
}

struct Run {
    double seconds = 0;
    double rssMib = 0;
};

// The time covers the fork, program start-up and exit as well as the work, for both sides alike.
Run runChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // execv() wants writable char pointers, so argv points into this copy, which must not change
    // once the pointers are taken.
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        std::perror(argv[0]);
        // _exit() skips the exit handlers and stdio buffers copied from the driver, which exit()
        // would run and flush a second time.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4() reports the usage of this one child; RUSAGE_CHILDREN would give the largest of all
    // children so far and mix the two sides. Linux counts ru_maxrss in KiB.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    return {took.count(), static_cast<double>(usage.ru_maxrss) / kKibPerMib};
}

// The time is the middle run's, but the memory is the highest of all runs: 1.2 s/30 MiB, 1.0 s/35
// MiB and 1.5 s/32 MiB give 1.2 s and 35 MiB. An even number of runs takes the slower of the
// middle two.
Run median(std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    Run m = runs[runs.size() / 2];
    for (const Run& r : runs)
        m.rssMib = std::max(m.rssMib, r.rssMib);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--pass") return pass(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    nivo::synth::SynthPlan plan;
    plan.days = argc > 1 ? std::atoi(argv[1]) : kDefaultDays;
    plan.intervalSeconds = argc > 2 ? std::atoi(argv[2]) : kDefaultInterval;
    // At least one run, as median() indexes into the list.
    const int runs = std::max(1, argc > 3 ? std::atoi(argv[3]) : kDefaultRuns);
    plan.firstDay = nivo::soiling::daysFromCivil(2026, 1, 1);
    plan.cleaningDays = {40, 75, 120, 180, 230, 300};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("year.csv"));
    const auto t0 = std::chrono::steady_clock::now();
    if (const auto error = nivo::synth::writeSynthRecording(path, plan)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(*error));
        return 1;
    }
    const std::chrono::duration<double> made = std::chrono::steady_clock::now() - t0;
    const std::string file = path.toStdString();
    const std::string longitude = std::to_string(plan.site.longitude);
    std::printf("recording: %d days every %d s, %.1f MiB, written in %.1f s\n", plan.days,
                plan.intervalSeconds, static_cast<double>(QFileInfo(path).size()) / kBytesPerMib,
                made.count());
    // This must be a path, since execv() does not search PATH for a bare name.
    const char* python = std::getenv("NIVO_PYTHON");
    const std::string exe = QCoreApplication::applicationFilePath().toStdString();
    std::vector<Run> ours;
    std::vector<Run> theirs;
    for (int i = 0; i < runs; ++i) {
        std::printf("pass:   ");
        // Flushed so that the label comes before the child's line even when the output goes to a
        // file or pipe.
        std::fflush(stdout);
        ours.push_back(runChild({exe, "--pass", file, longitude}));
        std::printf("pandas: ");
        std::fflush(stdout);
        theirs.push_back(runChild({python != nullptr ? python : "/usr/bin/python3",
                                   NIVO_SOILING_PANDAS_SCRIPT, file, longitude}));
    }
    const Run a = median(ours);
    const Run b = median(theirs);
    std::printf("streaming pass: %.2f s, peak RSS %.1f MiB (goal <= 50 MiB)\n", a.seconds,
                a.rssMib);
    std::printf("pandas script:  %.2f s, peak RSS %.1f MiB\n", b.seconds, b.rssMib);
    std::printf("ratio: %.1f x faster (goal >= 5 x)\n", b.seconds / a.seconds);
    return 0;
}
