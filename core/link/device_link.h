#pragma once
// The program-wide device link: the client the connection dialog opened last and
// the slave ID every request carries. Shared by the GUI thread and at most one command worker at
// a time; every request, open and close runs whole under the current client's own mutex, so two
// threads never interleave bytes on the wire. Replacing the client never waits for a request in
// flight on the old one: that request finishes on the old client, which is then dropped.
// Thread: any.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "core/link/link_settings.h"
#include "modbus/client.h"
#include "modbus/result.h"

namespace nivo {

class DeviceLink {
public:
    // Starts with a placeholder serial client that has no port and never opens.
    DeviceLink();

    // A successful connection: `client` is open already; `slaveId` is the dialog's text as typed;
    // `settings` what the client was made with.
    void replace(std::shared_ptr<modbus::ModbusClient> client, std::string slaveId,
                 ClientSettings settings = {});

    [[nodiscard]] bool isOpen() const;
    bool open();
    void close();
    // Tries to open a closed link; a failure is silent (the request after it reports).
    void openIfClosed();

    [[nodiscard]] std::string slaveId() const;
    // The current client's settings, as replace() was given them.
    [[nodiscard]] ClientSettings settings() const;

    // The slave ID is turned into a unit id at each request; a text that isn't a whole number in
    // 1..255 fails the request like a transport error, before any traffic.
    [[nodiscard]] modbus::RequestResult request(const modbus::Request& request);

private:
    struct Slot {
        std::mutex requestMutex;  // held for one whole request, open or close
        std::shared_ptr<modbus::ModbusClient> client;
    };
    struct Current {
        std::shared_ptr<Slot> slot;
        std::string slaveId;
    };
    [[nodiscard]] Current current() const;

    mutable std::mutex mutex_;  // guards slot_, slaveId_ and settings_; held only to copy or swap
    std::shared_ptr<Slot> slot_;
    std::string slaveId_;
    ClientSettings settings_;
};

// The unit id for a slave ID text, or the error that fails the request.
[[nodiscard]] std::variant<int, modbus::Error> unitIdFromSlaveId(const std::string& slaveId);

// A user-typed text made safe for one log line: control and direction-override characters
// escaped, long texts shortened.
[[nodiscard]] std::string printableForLog(const std::string& text);

}  // namespace nivo
