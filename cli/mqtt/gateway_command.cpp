#include "cli/mqtt/gateway_command.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "cli/commands/read_command.h"
#include "cli/commands/read_rounds.h"
#include "cli/commands/reading_format.h"
#include "cli/commands/station_link.h"
#include "cli/interrupt.h"
#include "cli/mqtt/gateway.h"
#include "cli/mqtt/station_backoff.h"
#include "cli/mqtt/station_status.h"
#include "cli/output.h"
#include "core/commands/latch.h"
#include "core/link/device_link.h"
#include "core/link/register_reads.h"

namespace nivo::cli::mqtt {
namespace {

// One station as the gateway keeps it; touched only by its bus's round (and by the rounds'
// question whether its next round is doubtful, asked on the same thread).
struct Station {
    Target target;
    std::string label;
    std::unique_ptr<DeviceReader> reader;
    StationStatus status;
    StationBackoff backoff;
    ExitStatus worst = ExitStatus::Success;

    // Known to answer: its last read was good. Any other station may cost a whole time-out.
    [[nodiscard]] bool answering() const { return status.state() == StationStatus::State::Online; }
};

struct Bus {
    std::shared_ptr<modbus::ModbusClient> client;
    std::vector<size_t> stations;
    int retries = 0;       // the link's extra sends, for a station known to answer
    long long rounds = 0;  // rounds begun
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

int linkRetries(const ClientSettings& settings) {
    if (const auto* tcp = std::get_if<modbus::TcpSettings>(&settings)) return tcp->retries;
    if (const auto* serial = std::get_if<modbus::SerialSettings>(&settings)) return serial->retries;
    return 0;
}

class Reads {
public:
    // A stop request ends a round at once; a read it cut short tells nothing of its station.
    Reads(const Invocation& inv, Output& out, Gateway& gateway, const Topics& topics,
          const Clock& clock, const Interrupt& interrupt)
        : out_(out),
          gateway_(gateway),
          topics_(topics),
          clock_(clock),
          stop_(*interrupt.cancel()),
          every_(inv.every.value_or(Seconds::zero())),
          rounds_(roundsOf(inv)) {
        const std::vector<Target> targets = targetsOf(inv);
        for (const Target& t : targets) {
            stations_.push_back(
                {t, t.label(), nullptr, {}, StationBackoff(every_), ExitStatus::Success});
        }
        for (const cli::Bus& indexes : busesOf(targets)) {
            const Target& first = targets[indexes.front()];
            // A read changes nothing at the station: a stop may cut it off at once.
            Bus bus{linkClient(first, inv, interrupt.wake()), indexes,
                    linkRetries(linkSettings(first, inv)), 0};
            for (size_t i : indexes) {
                Station& s = stations_[i];
                auto log = std::make_shared<MessageLog>(out, inv.verbose, s.label + ": ");
                s.reader = std::make_unique<DeviceReader>(linkOver(bus.client, s.target, inv), log);
            }
            buses_.push_back(std::move(bus));
        }
    }

    // Each bus's rounds: once, --count times, or with --every until the stop.
    [[nodiscard]] static std::optional<long long> roundsOf(const Invocation& inv) {
        if (inv.count) return *inv.count;
        if (inv.every) return std::nullopt;
        return 1;
    }

    [[nodiscard]] size_t buses() const { return buses_.size(); }
    [[nodiscard]] size_t stations() const { return stations_.size(); }

    // Whether the bus's round at `at` tries a station not known to answer.
    [[nodiscard]] bool doubtful(size_t b, Seconds at) const {
        const Bus& bus = buses_[b];
        return std::any_of(bus.stations.begin(), bus.stations.end(), [&](size_t i) {
            const Station& s = stations_[i];
            return !s.answering() && s.backoff.due(at);
        });
    }

    // One round of a bus: its stations one after another on its connection, each that is due.
    void round(size_t b) {
        Bus& bus = buses_[b];
        ++bus.rounds;
        const bool lastRound = rounds_ && bus.rounds >= *rounds_;
        std::optional<std::string> openFailed;
        bool opened = false;
        for (size_t i : bus.stations) {
            if (stop_.isSet()) return;
            Station& s = stations_[i];
            const Seconds began = clock_.now();
            if (!s.backoff.due(began)) continue;
            if (!opened) {
                opened = true;
                if (!bus.client->isOpen() && !bus.client->open())
                    openFailed = openFailedText(s.target, *bus.client);
            }
            if (openFailed) {
                failed(s, ExitStatus::NoAnswer, *openFailed, began, lastRound);
                continue;
            }
            // A station that answered gets the link's retries; one that did not, one send.
            bus.client->setRetries(s.answering() ? bus.retries : 0);
            const MeasurementResult read = readMeasurementRecord(*s.reader);
            if (!read.record) {
                if (stop_.isSet()) return;  // cut off by the stop: it says nothing of the station
                failed(s, read.status, read.failure, began, lastRound);
                continue;
            }
            s.backoff.answered();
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
    void failed(Station& s, ExitStatus status, const std::string& reason, Seconds began,
                bool lastRound) {
        s.worst = worse(s.worst, status);
        const Seconds nextTry = s.backoff.failed(began);
        const QDateTime now = QDateTime::currentDateTime();
        std::optional<QDateTime> nextTryTime;
        if (!lastRound) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextTry - clock_.now());
            nextTryTime = now.addMSecs(std::max<long long>(0, left.count()));
        }
        const StationStatus::Offline offline = s.status.failedRead(reason, now, nextTryTime);
        gateway_.retained(topics_.status(s.label), offline.payload);
        if (offline.changed) out_.message(s.label + ": offline: " + reason);
    }

    Output& out_;
    Gateway& gateway_;
    const Topics& topics_;
    const Clock& clock_;
    const Latch& stop_;
    const Seconds every_;
    const std::optional<long long> rounds_;
    std::vector<Station> stations_;
    std::vector<Bus> buses_;
};

}  // namespace

ExitStatus gatewayStatus(long long lostMessages, bool stopped, ExitStatus stations) {
    if (lostMessages > 0) return ExitStatus::OutputLost;
    return stopped ? ExitStatus::Interrupted : stations;
}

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
    Reads reads(inv, out, gateway, topics, clock, interrupt);
    if (const auto error = gateway.start(std::get<std::optional<std::string>>(password))) {
        out.message(error->message);
        return error->kind == MqttErrorKind::Setup ? ExitStatus::Usage : ExitStatus::NoAnswer;
    }

    // A refusal before the first connection ends the reads through the same signal as Ctrl+C;
    // the gateway's fatal error tells the two apart.
    RoundPlan plan{reads.buses(), inv.every.value_or(Seconds::zero()), Reads::roundsOf(inv),
                   inv.jobs, nullptr};
    plan.doubtful = [&reads](size_t bus, Seconds at) { return reads.doubtful(bus, at); };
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
    if (end.undelivered > 0) {
        out.message(std::to_string(end.undelivered) + " messages not delivered: the broker " +
                    settings.brokerLabel() + " did not take them in time");
    }
    if (end.refused > 0) {
        out.message(std::to_string(end.refused) + " messages in all not taken by the MQTT client");
    }
    return gatewayStatus(end.lost(), interrupted, reads.worst());
}

}  // namespace nivo::cli::mqtt
