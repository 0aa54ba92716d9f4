#pragma once
// Many stations read over their buses, for a fleet's one pass and for the MQTT gateway's rounds:
// one client a connection (the stations of a bus share it and are read one after another on
// it), made at once and opened when its bus is first read, and one reader a station, its log
// lines tagged with its name.
// Thread: the reader is built and torn down on one thread; each bus is read by one thread at a
// time, different buses at the same time.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/station_link.h"
#include "core/link/register_reads.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::cli {

class Output;

// What a reader of many stations goes by.
struct FleetSettings {
    std::vector<Target> stations;
    std::optional<int> timeoutS;  // TCP; nullopt: the dialog's default
    bool verbose = false;         // the program's log lines to standard error
    // Raised, it ends the request under way at once: a read changes nothing at the station.
    std::shared_ptr<const modbus::WakeSignal> wake;
};

class FleetReader {
public:
    FleetReader(const FleetSettings& settings, Output& out);

    [[nodiscard]] size_t buses() const { return buses_.size(); }
    [[nodiscard]] size_t stations() const { return stations_.size(); }
    [[nodiscard]] const std::vector<size_t>& stationsOf(size_t bus) const {
        return buses_[bus].stations;
    }
    [[nodiscard]] const Target& target(size_t station) const { return stations_[station].target; }
    [[nodiscard]] const std::string& label(size_t station) const {
        return stations_[station].label;
    }

    // A station's turn on its bus: its reader and log, or why its connection would not open.
    struct Turn {
        size_t station;
        DeviceReader* reader;           // nullptr when the connection would not open
        Log* log;                       // the station's log lines
        const std::string* openFailed;  // set when the connection would not open
    };
    // The stations of `bus` one after another, each that `due` wants (empty: every one): the
    // bus's connection is opened, unless open, for the first of them. `visit` returns false to
    // end the bus's turn there.
    void readBus(size_t bus, const std::function<bool(size_t station)>& due,
                 const std::function<bool(const Turn& turn)>& visit);

    // From now on one send a request on the bus (for a station not known to answer), or the
    // link's retries.
    void setOneSend(size_t bus, bool one);
    // Closes the bus's connection: a one-pass read is done with it, and gives its descriptor back.
    void close(size_t bus);

private:
    struct Station {
        Target target;
        std::string label;
        std::shared_ptr<Log> log;
        std::unique_ptr<DeviceReader> reader;
    };
    struct Bus {
        std::shared_ptr<modbus::ModbusClient> client;
        std::vector<size_t> stations;
        int retries = 0;  // the link's extra sends
    };

    std::vector<Station> stations_;
    std::vector<Bus> buses_;
};

}  // namespace nivo::cli
