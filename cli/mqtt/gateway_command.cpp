#include "cli/mqtt/gateway_command.h"

#include <QDateTime>
#include <cstdlib>
#include <memory>
#include <vector>

#include "cli/commands/read_command.h"
#include "cli/commands/read_rounds.h"
#include "cli/commands/reading_format.h"
#include "cli/commands/station_link.h"
#include "cli/interrupt.h"
#include "cli/mqtt/gateway.h"
#include "cli/mqtt/station_status.h"
#include "cli/output.h"
#include "core/link/device_link.h"
#include "core/link/register_reads.h"

namespace nivo::cli::mqtt {
namespace {

// One station as the gateway keeps it; touched only by its bus's round.
struct Station {
    Target target;
    std::string label;
    std::unique_ptr<DeviceReader> reader;
    StationStatus status;
    ExitStatus worst = ExitStatus::Success;
};

struct Bus {
    std::shared_ptr<modbus::ModbusClient> client;
    std::vector<size_t> stations;
};

std::optional<std::string> environmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string withoutNewline(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

class Reads {
public:
    Reads(const Invocation& inv, Output& out, Gateway& gateway, const Topics& topics)
        : out_(out), gateway_(gateway), topics_(topics) {
        const std::vector<Target> targets = targetsOf(inv);
        for (const Target& t : targets)
            stations_.push_back({t, t.label(), nullptr, {}, ExitStatus::Success});
        for (const cli::Bus& indexes : busesOf(targets)) {
            Bus bus{linkClient(targets[indexes.front()], inv), indexes};
            for (size_t i : indexes) {
                Station& s = stations_[i];
                auto log = std::make_shared<MessageLog>(out, inv.verbose, s.label + ": ");
                s.reader = std::make_unique<DeviceReader>(linkOver(bus.client, s.target, inv), log);
            }
            buses_.push_back(std::move(bus));
        }
    }

    [[nodiscard]] size_t buses() const { return buses_.size(); }
    [[nodiscard]] size_t stations() const { return stations_.size(); }

    // One round of a bus: its stations one after another on its connection.
    void round(size_t b) {
        Bus& bus = buses_[b];
        std::optional<std::string> openFailed;
        if (!bus.client->isOpen() && !bus.client->open()) {
            openFailed = openFailedText(stations_[bus.stations.front()].target, *bus.client);
        }
        for (size_t i : bus.stations) {
            Station& s = stations_[i];
            if (openFailed) {
                failed(s, ExitStatus::NoAnswer, *openFailed);
                continue;
            }
            const MeasurementResult read = readMeasurementRecord(*s.reader);
            if (!read.record) {
                failed(s, read.status, read.failure);
                continue;
            }
            gateway_.reading(topics_.reading(s.label),
                             withoutNewline(readingJson(s.label, *read.record)));
            const bool wasOffline = s.status.state() == StationStatus::State::Offline;
            if (const auto payload = s.status.goodRead(read.record->time)) {
                gateway_.retained(topics_.status(s.label), *payload);
                if (wasOffline) out_.message(s.label + ": online again");
            }
        }
    }

    // The worst outcome of any station's reads.
    [[nodiscard]] ExitStatus worst() const {
        ExitStatus status = ExitStatus::Success;
        for (const Station& s : stations_)
            status = worse(status, s.worst);
        return status;
    }

private:
    void failed(Station& s, ExitStatus status, const std::string& reason) {
        s.worst = worse(s.worst, status);
        if (const auto payload = s.status.failedRead(reason, QDateTime::currentDateTime())) {
            gateway_.retained(topics_.status(s.label), *payload);
            out_.message(s.label + ": offline: " + reason);
        }
    }

    Output& out_;
    Gateway& gateway_;
    const Topics& topics_;
    std::vector<Station> stations_;
    std::vector<Bus> buses_;
};

}  // namespace

ExitStatus runGateway(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    MqttSettings settings = *inv.mqtt;
    if (settings.clientId.empty()) settings.clientId = defaultClientId();
    const auto password = readPassword(settings, environmentVariable);
    if (const auto* why = std::get_if<std::string>(&password)) {
        out.message(*why);
        return ExitStatus::Usage;
    }
    if (const auto twice = duplicateStation(targetsOf(inv))) {
        out.message("station " + *twice + " is listed twice");
        return ExitStatus::Usage;
    }
    const Topics topics{settings.prefix, settings.clientId};
    const SteadyClock clock;
    Gateway gateway(settings, topics, targetsOf(inv).size(), out, clock, interrupt.cancel());
    Reads reads(inv, out, gateway, topics);
    if (const auto error = gateway.start(std::get<std::optional<std::string>>(password))) {
        out.message(error->message);
        return error->kind == MqttErrorKind::Setup ? ExitStatus::Usage : ExitStatus::NoAnswer;
    }

    // A refusal before the first connection ends the reads through the same signal as Ctrl+C;
    // the gateway's fatal error tells the two apart.
    const RoundPlan plan{reads.buses(), inv.every.value_or(Seconds::zero()),
                         inv.count   ? std::optional<long long>(*inv.count)
                         : inv.every ? std::nullopt
                                     : std::optional<long long>(1),
                         inv.jobs};
    runRounds(plan, clock, *interrupt.cancel(), [&reads](size_t bus) { reads.round(bus); });

    // A refusal may come while the last readings wait: it ends the wait at once.
    const bool interrupted = interrupt.interrupted();
    const Gateway::End end =
        gateway.finish(interrupted ? kInterruptedDeliveryWait : kFinalDeliveryWait);
    if (const auto fatal = gateway.fatal()) {
        out.message(fatal->kind == MqttErrorKind::Tls
                        ? "TLS with the broker " + settings.brokerLabel() +
                              " failed: " + fatal->message
                        : "the broker " + settings.brokerLabel() +
                              " refused the connection: " + fatal->message);
        return ExitStatus::NoAnswer;
    }
    ExitStatus status = interrupted ? ExitStatus::Interrupted : reads.worst();
    if (end.undelivered > 0) {
        out.message(std::to_string(end.undelivered) + " messages not delivered: the broker " +
                    settings.brokerLabel() + " did not take them in time");
        if (!interrupted) status = worse(status, ExitStatus::NoAnswer);
    }
    return status;
}

}  // namespace nivo::cli::mqtt
