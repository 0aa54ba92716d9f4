// A full slave ID scan (unit ids 1..255) against a silent station over a pty, with the real
// probe time-out and pause, through the same worker loop the scan window runs. Prints the time
// taken and its ratio to the floor of 255 x (time-out + pause).
//
// Usage: bench_scan [baud]   (default 19200; the client adds the request's and the reply's
// transmission time at that rate to each probe's wait)
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "connection/slave_scan.h"
#include "core/link/scan_worker.h"
#include "sim/station.h"
#include "ui/app_context.h"

namespace {

// Forwards to the real client and adds up the time spent inside its requests, so that the
// report can tell the client's share of each probe from the loop's and the pause's.
class TimedClient final : public nivo::modbus::ModbusClient {
public:
    explicit TimedClient(nivo::modbus::ModbusClient& inner) : inner_(inner) {}
    [[nodiscard]] bool open() override { return inner_.open(); }
    [[nodiscard]] bool isOpen() const override { return inner_.isOpen(); }
    void close() override { inner_.close(); }
    [[nodiscard]] nivo::modbus::RequestResult request(const nivo::modbus::Request& request,
                                                      int unit) override {
        const auto t0 = std::chrono::steady_clock::now();
        auto r = inner_.request(request, unit);
        inRequests_ += std::chrono::steady_clock::now() - t0;
        return r;
    }
    [[nodiscard]] nivo::Seconds inRequests() const { return inRequests_; }

private:
    nivo::modbus::ModbusClient& inner_;
    nivo::Seconds inRequests_{0};
};

}  // namespace

int main(int argc, char** argv) {
    using namespace nivo;
    const int baud = argc > 1 ? std::atoi(argv[1]) : station::kDefaultBaud;
    const Tunables tunables;  // the program's own times: 0.3 s per probe, 50 ms between

    sim::Station silent;
    silent.setSilentFor(std::chrono::minutes(30));
    const std::string pty = silent.openPty();
    if (pty.empty()) {
        std::fprintf(stderr, "cannot open a pty\n");
        return 1;
    }
    const modbus::SerialSettings settings = scanSerialSettings(
        QString::fromStdString(pty), QString::number(baud), QStringLiteral("8-E-1"), tunables);
    const std::unique_ptr<modbus::ModbusClient> client = modbus::makeSerialClient(settings);
    if (!client->open()) {
        std::fprintf(stderr, "cannot open %s\n", pty.c_str());
        return 1;
    }

    std::atomic<bool> cancel{false};
    const SteadyClock clock;
    const auto start = std::chrono::steady_clock::now();
    TimedClient timed(*client);
    const scan::Outcome outcome =
        scan::runSlaveScan(timed, cancel, tunables.scanPause, clock, nullptr);
    const Seconds elapsed = std::chrono::steady_clock::now() - start;
    client->close();

    const Seconds perProbe =
        tunables.scanSerialTimeout + std::chrono::duration_cast<Seconds>(tunables.scanPause);
    const Seconds floor = perProbe * scan::kLastAddress;
    std::printf(
        "bench_scan: 1..255 over a pty at %d baud, silent station, time-out %.3f s, pause %lld "
        "ms: %.3f s for %zu probes (found: %s); floor %.3f s; ratio %.4f (goal <= 1.02)\n",
        baud, tunables.scanSerialTimeout.count(),
        static_cast<long long>(tunables.scanPause.count()), elapsed.count(),
        silent.requests().size(), outcome.found ? "yes" : "none", floor.count(),
        elapsed.count() / floor.count());
    const double probes = scan::kLastAddress;
    std::printf(
        "bench_scan: per probe %.2f ms inside the client's request, %.2f ms in the loop and its "
        "pause\n",
        1000.0 * timed.inRequests().count() / probes,
        1000.0 * (elapsed - timed.inRequests()).count() / probes);
    return 0;
}
