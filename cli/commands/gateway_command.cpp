#include "cli/commands/gateway_command.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "cli/commands/fleet_reader.h"
#include "cli/commands/read_command.h"
#include "cli/commands/read_rounds.h"
#include "cli/commands/reading_format.h"
#include "cli/commands/station_link.h"
#include "cli/interrupt.h"
#include "cli/local_time.h"
#include "cli/mqtt/gateway.h"
#include "cli/mqtt/station_backoff.h"
#include "cli/mqtt/station_status.h"
#include "cli/output.h"
#include "cli/system_text.h"
#include "core/commands/latch.h"

namespace nivo::cli {
namespace {

using mqtt::Gateway;
using mqtt::MqttErrorKind;
using mqtt::MqttSettings;
using mqtt::StationBackoff;
using mqtt::StationStatus;
using mqtt::Topics;

// A station as the gateway keeps it beside its reader; touched only by its bus's round (and by
// the rounds' question whether its next round is doubtful, asked on the same thread).
struct Station {
    StationStatus status;
    StationBackoff backoff;
    ExitStatus worst = ExitStatus::Success;

    // Known to answer: its last read was good. Any other station may cost a whole time-out.
    [[nodiscard]] bool answering() const { return status.state() == StationStatus::State::Online; }
};

std::string withoutNewline(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Each bus's rounds: once, --count times, or with --every until the stop.
std::optional<long long> roundsOf(const ReadOptions& o) {
    if (o.count) return *o.count;
    if (o.every) return std::nullopt;
    return 1;
}

class Reads {
public:
    // A stop request ends a round at once; a read it cut short tells nothing of its station.
    Reads(const FleetSettings& settings, const ReadOptions& options, Output& out, Gateway& gateway,
          const Topics& topics, const Clock& clock, const Interrupt& interrupt)
        : out_(out),
          gateway_(gateway),
          topics_(topics),
          clock_(clock),
          stop_(*interrupt.cancel()),
          rounds_(roundsOf(options)),
          fleet_(settings, out),
          busRounds_(fleet_.buses(), 0) {
        const Seconds every = options.every.value_or(Seconds::zero());
        for (size_t i = 0; i < fleet_.stations(); ++i)
            stations_.push_back({{}, StationBackoff(every), ExitStatus::Success});
    }

    [[nodiscard]] size_t buses() const { return fleet_.buses(); }

    // Whether the bus's round at `at` tries a station not known to answer.
    [[nodiscard]] bool doubtful(size_t b, Seconds at) const {
        const std::vector<size_t>& of = fleet_.stationsOf(b);
        return std::any_of(of.begin(), of.end(), [&](size_t i) {
            const Station& s = stations_[i];
            return !s.answering() && s.backoff.due(at);
        });
    }

    // One round of a bus: its stations one after another on its connection, each that is due.
    void round(size_t b) {
        const bool lastRound = rounds_ && ++busRounds_[b] >= *rounds_;
        Seconds began{};
        const auto due = [&](size_t i) {
            began = clock_.now();
            return !stop_.isSet() && stations_[i].backoff.due(began);
        };
        fleet_.readBus(b, due, [&](const FleetReader::Turn& turn) {
            Station& s = stations_[turn.station];
            const std::string& label = fleet_.label(turn.station);
            if (turn.openFailed) {
                failed(s, label, ExitStatus::NoAnswer, *turn.openFailed, began, lastRound);
                return true;
            }
            // A station that answered gets the link's retries; one that did not, one send.
            fleet_.setOneSend(b, !s.answering());
            const MeasurementResult read = readMeasurementRecord(*turn.reader);
            if (!read.record) {
                if (stop_.isSet())
                    return false;  // cut off by the stop: it says nothing of the station
                failed(s, label, read.status, read.failure, began, lastRound);
                return true;
            }
            s.backoff.answered();
            std::string text;
            {
                const std::lock_guard lock(localTimeMutex());  // the time's offset
                text = format_.reading(label, *read.record);
            }
            gateway_.reading(topics_.reading(label), withoutNewline(text));
            const bool wasOffline = s.status.state() == StationStatus::State::Offline;
            if (const auto payload = s.status.goodRead(read.record->time)) {
                gateway_.retained(topics_.status(label), *payload);
                if (wasOffline) out_.message(label + ": online again");
            }
            return true;
        });
    }

    // The worst outcome of any station's reads.
    [[nodiscard]] ExitStatus worst() const {
        ExitStatus status = ExitStatus::Success;
        for (const Station& s : stations_)
            status = worse(status, s.worst);
        return status;
    }

private:
    void failed(Station& s, const std::string& label, ExitStatus status, const std::string& reason,
                Seconds began, bool lastRound) {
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
        gateway_.retained(topics_.status(label), offline.payload);
        if (offline.changed) out_.message(label + ": offline: " + reason);
    }

    // The readings go out as --format json writes them, host included.
    const ReadingFormat& format_ = *readingFormatNamed("json");
    Output& out_;
    Gateway& gateway_;
    const Topics& topics_;
    const Clock& clock_;
    const Latch& stop_;
    const std::optional<long long> rounds_;
    FleetReader fleet_;
    std::vector<long long> busRounds_;  // rounds begun, by bus; each written by its round only
    std::vector<Station> stations_;
};

}  // namespace

ExitStatus gatewayStatus(long long lostMessages, bool stopped, ExitStatus stations) {
    if (lostMessages > 0) return ExitStatus::OutputLost;
    return stopped ? ExitStatus::Interrupted : stations;
}

ExitStatus runGateway(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    const ReadOptions& options = inv.as<ReadOptions>();
    MqttSettings settings = *options.mqtt;
    if (settings.clientId.empty()) settings.clientId = mqtt::defaultClientId();
    const auto password = mqtt::readPassword(settings, environmentText);
    if (const auto* why = std::get_if<std::string>(&password)) {
        out.message(*why);
        return ExitStatus::Usage;
    }
    const Connection& connection = inv.connection;
    const std::vector<Target> targets = targetsOf(connection);
    if (const auto twice = duplicateStation(targets)) {
        out.message("station " + *twice + " is listed twice");
        return ExitStatus::Usage;
    }
    const Topics topics{settings.prefix, settings.clientId};
    const SteadyClock clock;
    Gateway gateway(settings, topics, targets.size(), out, clock, interrupt.cancel());
    // A read changes nothing at the station: a stop may cut it off at once.
    Reads reads({targets, connection.timeoutS, connection.verbose, interrupt.wake()}, options, out,
                gateway, topics, clock, interrupt);
    if (const auto error = gateway.start(std::get<std::optional<std::string>>(password))) {
        out.message(error->message);
        return error->kind == MqttErrorKind::Setup ? ExitStatus::Usage : ExitStatus::NoAnswer;
    }

    // A refusal before the first connection ends the reads through the same signal as Ctrl+C;
    // the gateway's fatal error tells the two apart.
    RoundPlan plan{reads.buses(), options.every.value_or(Seconds::zero()), roundsOf(options),
                   options.jobs, nullptr};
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

}  // namespace nivo::cli
