#pragma once
// The connection to one station as the program makes it: the device link's time-outs, retries and
// reply checks, or the slave ID scan's.
// Thread: any; each result belongs to the caller.
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "cli/options.h"
#include "core/link/device_link.h"
#include "core/link/link_settings.h"
#include "modbus/client.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::cli {

// One station of the command line: a TCP host or a serial device, and its unit.
struct Target {
    std::variant<TcpTarget, SerialTarget> where;
    int unit = 0;
    // The unit is part of the station's name when it was written with the host or when another
    // station shares the connection.
    bool unitInLabel = false;
    // HOST:PORT or the device, then /UNIT when it is part of the name.
    [[nodiscard]] std::string label() const;
    // The same for every station on one TCP connection or one serial line.
    [[nodiscard]] std::string connection() const;
};

// Every station the connection names, in order (the serial line's units, then the --tcp hosts,
// then the hosts files').
[[nodiscard]] std::vector<Target> targetsOf(const Connection& connection);

// The stations of one connection: a bus answers one request at a time, so they are read one
// after another on it, while different connections are read at the same time.
using Bus = std::vector<size_t>;  // indexes into the targets, in their order
[[nodiscard]] std::vector<Bus> busesOf(const std::vector<Target>& targets);

// A station listed twice (the same connection and unit): its label, or nullopt.
[[nodiscard]] std::optional<std::string> duplicateStation(const std::vector<Target>& targets);

// The device link's client settings, and the client made with them: over TCP the dialog's time-out
// (`timeoutS`, default 3 s), 3 retries, and a plain time-out keeps the connection; over a serial
// line 0.5 s and one send per request. With a `wake`, raising it ends the request under way at once
// (a read that the user stopped); nothing that writes to the station is made with one.
[[nodiscard]] ClientSettings linkSettings(const Target& target, std::optional<int> timeoutS);
[[nodiscard]] std::unique_ptr<modbus::ModbusClient> linkClient(
    const Target& target, std::optional<int> timeoutS,
    std::shared_ptr<const modbus::WakeSignal> wake = nullptr);
// The scan's client: 1 s over TCP (or --timeout), 0.3 s over a serial line, no retries.
[[nodiscard]] std::unique_ptr<modbus::ModbusClient> scanClient(const Target& target,
                                                               std::optional<int> timeoutS);

// The window's message for a connection that would not open, with the reason when known.
[[nodiscard]] std::string openFailedText(const Target& target, const modbus::ModbusClient& client);

// An open device link to the station, or the message why there is none.
[[nodiscard]] std::variant<std::shared_ptr<DeviceLink>, std::string> connectLink(
    const Target& target, std::optional<int> timeoutS,
    std::shared_ptr<const modbus::WakeSignal> wake = nullptr);

// A device link to one station over a client that other stations of its bus may share.
[[nodiscard]] std::shared_ptr<DeviceLink> linkOver(std::shared_ptr<modbus::ModbusClient> client,
                                                   const Target& target,
                                                   std::optional<int> timeoutS);

}  // namespace nivo::cli
