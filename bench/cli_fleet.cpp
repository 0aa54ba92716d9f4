// nivo-cli's fleet read: `read` over 100 simulated stations (one process serving 100 ports) with
// --jobs 32, against one station's read by the same program. Prints the total wall time, one
// station's read time and the ratio of the total to ceil(100 / 32) x one read.
//
// Usage: bench_cli_fleet [reply-delay-ms] [runs]   (default 50 ms, 5 runs; medians are printed)
// The reply delay stands for a station on a real network; at 0 ms the process start dominates.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/spawn_cli.h"
#include "sim/station.h"

namespace {

constexpr int kStations = 100;
constexpr int kJobs = 32;
constexpr int kDefaultReplyDelayMs = 50;
constexpr int kDefaultRuns = 5;

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

struct Run {
    double ms = 0;
    int status = -1;
    size_t lines = 0;
};

// Runs nivo-cli with `args`, standard output into a file; the wall time from spawn to exit.
Run runCli(const std::vector<std::string>& args, const std::string& outPath) {
    Run run;
    const auto t0 = Clock::now();
    const pid_t pid = nivo::bench::spawnCli(args, STDOUT_FILENO, outPath);
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.ms = Ms(Clock::now() - t0).count();
    std::ifstream out(outPath);
    std::string line;
    while (std::getline(out, line))
        ++run.lines;
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int delayMs = argc > 1 ? std::atoi(argv[1]) : kDefaultReplyDelayMs;
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : kDefaultRuns);

    std::vector<std::unique_ptr<nivo::sim::Station>> stations;
    std::vector<std::string> fleetArgs;
    for (int i = 0; i < kStations; ++i) {
        stations.push_back(std::make_unique<nivo::sim::Station>());
        stations.back()->setReplyDelay(std::chrono::milliseconds(delayMs));
        const uint16_t port = stations.back()->listenTcp();
        if (port == 0) {
            std::fprintf(stderr, "cannot listen for station %d\n", i);
            return 1;
        }
        fleetArgs.insert(fleetArgs.end(), {"--tcp", "127.0.0.1:" + std::to_string(port)});
    }
    const std::vector<std::string> oneArgs{fleetArgs[0], fleetArgs[1], "read", "--format", "json"};
    fleetArgs.insert(fleetArgs.end(),
                     {"read", "--jobs", std::to_string(kJobs), "--format", "json"});

    const std::string outPath = (std::filesystem::temp_directory_path() /
                                 ("bench_cli_fleet." + std::to_string(getpid()) + ".out"))
                                    .string();
    std::vector<double> one;
    std::vector<double> fleet;
    for (int r = 0; r < runs; ++r) {
        const Run single = runCli(oneArgs, outPath);
        const Run many = runCli(fleetArgs, outPath);
        if (single.status != 0 || single.lines != 1 || many.status != 0 ||
            many.lines != static_cast<size_t>(kStations)) {
            std::fprintf(stderr,
                         "run %d failed: one station %d (%zu lines), fleet %d (%zu lines)\n", r,
                         single.status, single.lines, many.status, many.lines);
            std::remove(outPath.c_str());
            return 1;
        }
        one.push_back(single.ms);
        fleet.push_back(many.ms);
    }
    std::remove(outPath.c_str());

    const int rounds = (kStations + kJobs - 1) / kJobs;
    const double oneMs = median(one);
    const double fleetMs = median(fleet);
    const double ratio = fleetMs / (rounds * oneMs);
    std::printf("stations %d, jobs %d, reply delay %d ms, runs %d (medians, whole process)\n",
                kStations, kJobs, delayMs, runs);
    std::printf("one station's read: %.1f ms\n", oneMs);
    std::printf("read over %d stations: %.1f ms total wall time\n", kStations, fleetMs);
    std::printf("ratio to ceil(%d/%d) x one read = %d x %.1f ms: %.3f (goal <= 1.3)\n", kStations,
                kJobs, rounds, oneMs, ratio);
    return 0;
}
