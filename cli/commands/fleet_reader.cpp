/*
 * Groups stations by the connection they share and reads them in turn over one client per group.
 * Stations and buses refer to each other by index, in the order of settings.stations.
 */
#include "cli/commands/fleet_reader.h"

#include "cli/output.h"
#include "core/link/device_link.h"

namespace nivo::cli {
namespace {

// Remembered for each bus so that setOneSend can restore the count after setting it to 0.
int linkRetries(const ClientSettings& settings) {
    if (const auto* tcp = std::get_if<modbus::TcpSettings>(&settings)) return tcp->retries;
    if (const auto* serial = std::get_if<modbus::SerialSettings>(&settings)) return serial->retries;
    return 0;
}

}  // namespace

FleetReader::FleetReader(const FleetSettings& settings, Output& out) {
    for (const Target& t : settings.stations) {
        const std::string label = t.label();
        stations_.push_back(
            {t, label, std::make_shared<MessageLog>(out, settings.verbose, label + ": "), nullptr});
    }
    // Needs stations_ filled already, since the bus indexes point into it.
    for (const cli::Bus& indexes : busesOf(settings.stations)) {
        const Target& first = settings.stations[indexes.front()];
        Bus bus{linkClient(first, settings.timeoutS, settings.wake), indexes,
                linkRetries(linkSettings(first, settings.timeoutS))};
        for (size_t i : indexes) {
            Station& s = stations_[i];
            s.reader = std::make_unique<DeviceReader>(
                linkOver(bus.client, s.target, settings.timeoutS), s.log);
        }
        buses_.push_back(std::move(bus));
    }
}

void FleetReader::readBus(size_t b, const std::function<bool(size_t station)>& due,
                          const std::function<bool(const Turn& turn)>& visit) {
    Bus& bus = buses_[b];
    std::optional<std::string> openFailed;
    bool opened = false;
    for (size_t i : bus.stations) {
        if (due && !due(i)) continue;
        if (!opened) {
            // Set before the attempt, so a failed open is not repeated for the other stations of
            // this call; they get the same failure text.
            opened = true;
            if (!bus.client->isOpen() && !bus.client->open())
                openFailed = openFailedText(stations_[i].target, *bus.client);
        }
        Station& s = stations_[i];
        // The failure text is local to this call, so visit must not keep the pointer.
        const Turn turn{i, openFailed ? nullptr : s.reader.get(), s.log.get(),
                        openFailed ? &*openFailed : nullptr};
        if (!visit(turn)) return;
    }
}

void FleetReader::setOneSend(size_t b, bool one) {
    buses_[b].client->setRetries(one ? 0 : buses_[b].retries);
}

void FleetReader::close(size_t b) {
    buses_[b].client->close();
}

}  // namespace nivo::cli
