/*
 * Builds the factory a station search calls for each line setting: it captures the device name and
 * cancel signal once, and a call turns a setting and a time-out into a new serial client that owns
 * its port object.
 */
#include "core/discovery/probe_clients.h"

#include "core/link/link_settings.h"
#include "modbus/transport/serial_line.h"

namespace nivo::discovery {

ClientFactory serialProbeClients(std::string device,
                                 std::shared_ptr<const modbus::WakeSignal> cancel) {
    // The lambda is not mutable, so its captures stay constant and can serve one call after
    // another.
    return [device = std::move(device), cancel = std::move(cancel)](const LineSetting& line,
                                                                    Seconds responseTimeout) {
        const modbus::SerialSettings settings =
            scanSerialClientSettings(device, line.baud, line.frame, responseTimeout);
        auto port = std::make_unique<modbus::SerialLine>(
            device, static_cast<unsigned>(settings.baud), settings.parity, cancel);
        return modbus::makeSerialClient(settings, std::move(port));
    };
}

}  // namespace nivo::discovery
