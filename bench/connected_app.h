#pragma once
// The program connected to a station on the loopback port as the connection dialog leaves it:
// the device link's TCP settings, the window in its connected state.
#include <cstdint>
#include <memory>

#include "app/application.h"
#include "app/connection_state.h"
#include "core/link/device_link.h"
#include "core/link/link_settings.h"
#include "modbus/client.h"

inline bool connectOverTcp(nivo::Application& app, uint16_t port,
                           nivo::Seconds timeout = nivo::Seconds(nivo::kDefaultTcpTimeoutS)) {
    std::shared_ptr<nivo::modbus::ModbusClient> client =
        nivo::modbus::makeTcpClient(nivo::linkTcpSettings("127.0.0.1", port, timeout));
    if (!client->open()) return false;
    app.context().link->replace(client, "42");
    app.context().connection.onConnected();
    return true;
}
