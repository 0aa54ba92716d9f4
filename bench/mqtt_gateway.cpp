// nivo-cli as an MQTT gateway at plant scale: simulated stations (one process, one port each)
// read every S seconds by one gateway, then by two gateways with half the stations each, all
// publishing at QoS 1 to a mosquitto broker on loopback, with mosquitto_sub as the dashboard. A
// share of the stations never answers (10 % unless told), as dead stations do on a plant: every
// tenth one, spread over the plant. The gateways run with the default options (--jobs, --timeout).
// Prints, per run: the live stations' readings the dashboard counted against the reads made, the
// gaps between each live station's readings (goal: the interval, p99 within 5 % of it), the
// silent stations' tries, and each gateway's CPU share and peak RSS.
//
// Usage: bench_mqtt_gateway [stations] [seconds] [every-s] [runs: 1, 2 or 12] [silent-percent]
//        (default 1000 stations, 600 s, every 10 s, one gateway then two: 12, 10 % silent)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/spawn_cli.h"
#include "sim/station.h"
#include "tests/mqtt/test_broker.h"
#include "tests/support/child_process.h"

namespace {

constexpr int kDefaultStations = 1000;
constexpr int kDefaultSeconds = 600;
constexpr double kDefaultEveryS = 10;
constexpr double kDefaultSilentPercent = 10;
constexpr double kPercent = 100;
// The goal for the live stations' p99 gap, as a share of the interval: 10.5 s at 10 s.
constexpr double kGapGoal = 1.05;
constexpr double kP99 = 0.99;
constexpr double kP50 = 0.5;
constexpr double kMsPerS = 1000.0;
constexpr double kKiBPerMiB = 1024.0;
constexpr auto kDrainGuard = std::chrono::seconds(120);
constexpr size_t kRssSampleEvery = 500;  // readings between two looks at the gateways' RSS

using Clock = std::chrono::steady_clock;

struct GatewayRun {
    pid_t pid = -1;
    int status = -1;
    rusage usage{};  // its CPU times (its peak RSS would include the benchmark's before exec)
    double peakMiB = 0;
};

// The process's peak resident set since its exec (VmHWM), 0 once it has gone.
double peakRssMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / kKiBPerMiB;
    }
    return 0;
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

struct Plant {
    std::vector<std::unique_ptr<nivo::sim::Station>> sims;
    std::vector<std::string> hosts;
    std::vector<bool> silent;  // by station
    [[nodiscard]] size_t live() const {
        return static_cast<size_t>(std::count(silent.begin(), silent.end(), false));
    }
};

// Whether station `i` of the plant is silent: the stations where the running share of silent
// ones first reaches the percentage, so they are spread evenly (every tenth at 10 %).
bool isSilent(size_t i, double percent) {
    const auto before = static_cast<long long>(static_cast<double>(i) * percent / kPercent);
    const auto after = static_cast<long long>(static_cast<double>(i + 1) * percent / kPercent);
    return after > before;
}

// A run with `gateways` gateways sharing the stations; false when a live station's reading went
// missing.
bool run(int gateways, Plant& plant, int seconds_, double everyS,
         const nivo::test::TestBroker& broker) {
    const std::vector<std::string>& hosts = plant.hosts;
    for (auto& sim : plant.sims)
        sim->clearRequests();
    const int reads = std::max(1, static_cast<int>(seconds_ / everyS));
    nivo::test::ChildProcess dashboard(nivo::test::kSubscriberProgram,
                                       {"-h", "127.0.0.1", "-p", std::to_string(broker.port()),
                                        "-t", "nivo/+/reading", "-q", "1", "-v"});
    // Subscribed before the gateways start: a probe comes back.
    const std::string probe = "nivo/probe/reading";
    bool subscribed = false;
    while (!subscribed) {
        nivo::test::ChildProcess pub(
            "/usr/bin/mosquitto_pub",
            {"-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t", probe, "-m", "{}"});
        (void)pub.wait(nivo::test::after(std::chrono::seconds(10)));
        const auto line = dashboard.nextLine(nivo::test::after(std::chrono::milliseconds(200)));
        subscribed = line && line->rfind(probe, 0) == 0;
    }

    const Clock::time_point start = Clock::now();
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    std::vector<GatewayRun> runs(static_cast<size_t>(gateways));
    for (int g = 0; g < gateways; ++g) {
        std::vector<std::string> args;
        for (size_t i = static_cast<size_t>(g); i < hosts.size();
             i += static_cast<size_t>(gateways))
            args.insert(args.end(), {"--tcp", hosts[i]});
        args.insert(args.end(),
                    {"read", "--every", std::to_string(everyS), "--count", std::to_string(reads),
                     "--mqtt", broker.address(), "--client-id", "bench-gw" + std::to_string(g)});
        runs[static_cast<size_t>(g)].pid = nivo::bench::spawnCli(
            args, STDERR_FILENO, "/tmp/bench_mqtt_gateway." + std::to_string(g) + ".err");
    }

    // The dashboard's count, and each station's gaps between readings.
    std::map<std::string, std::vector<int>> tries;
    std::map<std::string, qint64> lastMs;
    std::vector<double> gapS;
    std::vector<double> firstS;  // each live station's first reading, from the start
    const size_t expected = plant.live() * static_cast<size_t>(reads);
    size_t received = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds_) + kDrainGuard;
    while (received < expected) {
        const auto line = dashboard.nextLine(deadline);
        if (!line) break;
        const size_t space = line->find(' ');
        const QJsonObject o =
            QJsonDocument::fromJson(QByteArray::fromStdString(line->substr(space + 1))).object();
        const std::string host = o.value("host").toString().toStdString();
        const qint64 ms = QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs)
                              .toMSecsSinceEpoch();
        tries[host].push_back(o.value("try").toInt());
        if (lastMs.count(host)) {
            gapS.push_back(static_cast<double>(ms - lastMs[host]) / kMsPerS);
        } else {
            firstS.push_back(static_cast<double>(ms - startMs) / kMsPerS);
        }
        lastMs[host] = ms;
        ++received;
        if (received % kRssSampleEvery == 0 || received == expected) {
            for (GatewayRun& r : runs)
                r.peakMiB = std::max(r.peakMiB, peakRssMiB(r.pid));
        }
    }
    for (GatewayRun& r : runs) {
        int status = 0;
        if (wait4(r.pid, &status, 0, &r.usage) == r.pid && WIFEXITED(status)) {
            r.status = WEXITSTATUS(status);
        }
    }
    const double wallS = std::chrono::duration<double>(Clock::now() - start).count();

    size_t complete = 0;
    for (const auto& [host, got] : tries) {
        std::vector<int> sorted = got;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        if (sorted.size() == static_cast<size_t>(reads)) ++complete;
    }
    size_t silentTries = 0;
    for (size_t i = 0; i < plant.sims.size(); ++i) {
        if (plant.silent[i]) silentTries += plant.sims[i]->requests().size();
    }
    const size_t silentCount = hosts.size() - plant.live();
    std::printf(
        "%d gateway(s), %zu stations (%zu silent), every %g s, %d reads each, QoS 1, %.0f s "
        "wall\n",
        gateways, hosts.size(), silentCount, everyS, reads, wallS);
    std::printf("  dashboard: %zu of %zu live readings, %zu of %zu live stations complete\n",
                received, expected, complete, plant.live());
    std::printf(
        "  live stations' gaps between readings: median %.3f s, p99 %.3f s, max %.3f s (goal p99 "
        "<= %.2f s)\n",
        quantile(gapS, kP50), quantile(gapS, kP99), quantile(gapS, 1.0), everyS * kGapGoal);
    std::printf("  live stations' first readings after the start: median %.1f s, max %.1f s\n",
                quantile(firstS, kP50), quantile(firstS, 1.0));
    if (silentCount > 0) {
        std::printf("  silent stations: %zu sends in all, %.1f each (%d rounds)\n", silentTries,
                    static_cast<double>(silentTries) / static_cast<double>(silentCount), reads);
    }
    for (size_t g = 0; g < runs.size(); ++g) {
        const double cpuS = seconds(runs[g].usage.ru_utime) + seconds(runs[g].usage.ru_stime);
        std::printf("  gateway %zu: exit %d, CPU %.1f s = %.2f %% of one core, peak RSS %.1f MiB\n",
                    g, runs[g].status, cpuS, 100.0 * cpuS / wallS, runs[g].peakMiB);
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("  load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::fflush(stdout);
    return complete == plant.live();
}

}  // namespace

int main(int argc, char** argv) {
    const int stations = argc > 1 ? std::atoi(argv[1]) : kDefaultStations;
    const int secondsArg = argc > 2 ? std::atoi(argv[2]) : kDefaultSeconds;
    const double everyS = argc > 3 ? std::atof(argv[3]) : kDefaultEveryS;
    const std::string which = argc > 4 ? argv[4] : "12";
    const double silentPercent = argc > 5 ? std::atof(argv[5]) : kDefaultSilentPercent;
    if (stations < 1 || secondsArg < 1 || !(everyS > 0)) {
        std::fprintf(stderr, "stations, seconds and the interval must be above 0\n");
        return 2;
    }
    if (!(silentPercent >= 0 && silentPercent < kPercent)) {
        std::fprintf(stderr, "the silent share is a percentage from 0 to below 100\n");
        return 2;
    }

    // A thousand listening stations and their connections, here and in each gateway: the soft
    // open-file limit up to the hard one (the children inherit it).
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &files);
    }
    nivo::test::TestBroker broker;
    if (!broker.start({"allow_anonymous true", "max_queued_messages 0"})) {
        std::fprintf(stderr, "the broker did not start\n");
        return 1;
    }
    Plant plant;
    for (int i = 0; i < stations; ++i) {
        plant.sims.push_back(std::make_unique<nivo::sim::Station>());
        const uint16_t port = plant.sims.back()->listenTcp();
        if (port == 0) {
            std::fprintf(stderr, "cannot listen for station %d\n", i);
            return 1;
        }
        plant.hosts.push_back("127.0.0.1:" + std::to_string(port));
        plant.silent.push_back(isSilent(static_cast<size_t>(i), silentPercent));
        // Takes the connection and never answers, as a station whose electronics hang.
        if (plant.silent.back()) plant.sims.back()->injectFault(nivo::sim::Fault::Silent, -1);
    }
    bool ok = true;
    for (const char c : which)
        ok = run(c - '0', plant, secondsArg, everyS, broker) && ok;
    return ok ? 0 : 1;
}
