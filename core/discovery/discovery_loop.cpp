#include "core/discovery/discovery_loop.h"

#include <algorithm>

#include "core/discovery/probe_timing.h"
#include "core/link/scan_worker.h"
#include "core/traffic/traffic_origin.h"

namespace nivo::discovery {
namespace {

// The client of the setting being probed; a new setting closes the previous one's first, so the
// port is held by one client at a time.
class SettingClient {
public:
    SettingClient(const ClientFactory& make, Seconds allowance, std::vector<SkippedLine>& skipped)
        : make_(make), allowance_(allowance), skipped_(skipped) {}
    ~SettingClient() { release(); }
    SettingClient(const SettingClient&) = delete;
    SettingClient& operator=(const SettingClient&) = delete;

    // The open client for `line`, or nullptr when its port would not open (then and later).
    [[nodiscard]] modbus::ModbusClient* at(const LineSetting& line) {
        if (client_ && line_ == line) return client_.get();
        release();
        if (skippedBefore(line)) return nullptr;
        line_ = line;
        client_ = make_(line, probeTiming(line.baud, allowance_).responseTimeout());
        if (client_->open()) return client_.get();
        skipped_.push_back({line, client_->lastOpenError().value_or(modbus::Error{
                                      modbus::ErrorKind::Connection, "cannot open the port"})});
        client_.reset();
        return nullptr;
    }

    void release() {
        if (client_) client_->close();
        client_.reset();
    }

private:
    [[nodiscard]] bool skippedBefore(const LineSetting& line) const {
        return std::any_of(skipped_.begin(), skipped_.end(),
                           [&](const SkippedLine& s) { return s.line == line; });
    }

    const ClientFactory& make_;
    Seconds allowance_;
    std::vector<SkippedLine>& skipped_;
    std::unique_ptr<modbus::ModbusClient> client_;
    LineSetting line_;
};

modbus::RequestResult probe(modbus::ModbusClient& client, int unit) {
    // A line lost in a probe is closed by the client; it opens again for the next one, and an
    // open that fails makes that probe fail.
    if (!client.isOpen()) (void)client.open();
    return client.request(modbus::readHoldingRegisters(scan::kProbeRegister, scan::kProbeCount),
                          unit);
}

}  // namespace

bool answeredProbe(const modbus::RequestResult& r) {
    return r.answered() || r.errorResponse();
}

Outcome runDiscovery(std::span<const Probe> order, Seconds allowance,
                     const ClientFactory& makeClient, const modbus::WakeSignal& cancel,
                     const std::function<void(const Progress&)>& onProbe) {
    const TrafficOriginScope origin(kOriginDiscover);
    Outcome outcome;
    SettingClient clients(makeClient, allowance, outcome.skipped);
    Seconds left = floorOf(order, allowance);
    for (size_t i = 0; i < order.size(); ++i) {
        const Probe& p = order[i];
        const Seconds floor = probeTiming(p.line.baud, allowance).floor();
        if (cancel.raised()) {
            outcome.cancelled = true;
            break;
        }
        modbus::ModbusClient* client = clients.at(p.line);
        if (client == nullptr) {
            left -= floor;
            continue;
        }
        if (onProbe) onProbe(Progress{i, order.size(), p, left});
        left -= floor;
        const modbus::RequestResult first = probe(*client, p.unit);
        ++outcome.probes;
        if (cancel.raised()) {
            outcome.cancelled = true;
            break;
        }
        if (!answeredProbe(first)) continue;
        // A station answers again; a stray frame that happened to pass the checks does not. (A
        // cancel makes the read fail, so an answer is never the cancel's doing.)
        if (answeredProbe(probe(*client, p.unit))) {
            outcome.found = p;
            break;
        }
    }
    clients.release();
    // A cancel during the last probe or its confirmation.
    if (!outcome.found && cancel.raised()) outcome.cancelled = true;
    return outcome;
}

}  // namespace nivo::discovery
