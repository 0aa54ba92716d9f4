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

    // The open client for `line`, or nullptr when its port would not open (then and later), or
    // when the port has gone away (lost()).
    [[nodiscard]] modbus::ModbusClient* at(const LineSetting& line) {
        if (client_ && line_ == line) return client_.get();
        release();
        if (skippedBefore(line)) return nullptr;
        line_ = line;
        client_ = make(line);
        if (client_->open()) {
            opened_ = line;
            return client_.get();
        }
        const modbus::Error why = openError(*client_);
        client_.reset();
        // A setting the port will not take, or no port any more: the last setting that opened
        // tells which.
        if (opened_) {
            auto probe = make(*opened_);
            if (!probe->open()) {
                lost_ = openError(*probe);
                return nullptr;
            }
            probe->close();
        }
        skipped_.push_back({line, why});
        return nullptr;
    }

    // After a request: a line the client lost (it closed it) is opened again at once; when it
    // will not open, the port has gone away (lost()).
    void reopenIfLost() {
        if (!client_ || client_->isOpen()) return;
        if (!client_->open()) lost_ = openError(*client_);
    }

    // Why the port went away, once it has.
    [[nodiscard]] const std::optional<modbus::Error>& lost() const { return lost_; }

    void release() {
        if (client_) client_->close();
        client_.reset();
    }

private:
    [[nodiscard]] std::unique_ptr<modbus::ModbusClient> make(const LineSetting& line) const {
        return make_(line, probeTiming(line.baud, allowance_).responseTimeout());
    }

    [[nodiscard]] static modbus::Error openError(const modbus::ModbusClient& client) {
        return client.lastOpenError().value_or(
            modbus::Error{modbus::ErrorKind::Connection, "cannot open the port"});
    }

    [[nodiscard]] bool skippedBefore(const LineSetting& line) const {
        return std::any_of(skipped_.begin(), skipped_.end(),
                           [&](const SkippedLine& s) { return s.line == line; });
    }

    const ClientFactory& make_;
    Seconds allowance_;
    std::vector<SkippedLine>& skipped_;
    std::unique_ptr<modbus::ModbusClient> client_;
    LineSetting line_;
    std::optional<LineSetting> opened_;  // the last setting whose port opened
    std::optional<modbus::Error> lost_;
};

modbus::RequestResult probe(modbus::ModbusClient& client, int unit) {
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
        if (clients.lost()) break;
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
        clients.reopenIfLost();
        if (clients.lost()) break;
        if (!answeredProbe(first)) continue;
        // A station answers again; a stray frame that happened to pass the checks does not. (A
        // cancel makes the read fail, so an answer is never the cancel's doing.)
        if (answeredProbe(probe(*client, p.unit))) {
            outcome.found = p;
            break;
        }
        if (!cancel.raised()) clients.reopenIfLost();
        if (clients.lost()) break;
    }
    outcome.lost = clients.lost();
    clients.release();
    // A cancel during the last probe or its confirmation.
    if (!outcome.found && cancel.raised()) outcome.cancelled = true;
    return outcome;
}

}  // namespace nivo::discovery
