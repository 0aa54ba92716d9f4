#pragma once
// The clients a station search probes a serial port with.
// Pure: settings and factories only; nothing is opened here.
#include <memory>
#include <string>

#include "core/discovery/discovery_loop.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::discovery {

// Serial clients on `device` whose waits end as soon as `cancel` is raised: no retry and no
// settle window after a silent probe (see scanSerialClientSettings: each probe asks another ID
// or another setting, so a late answer fails the next probe's checks instead of passing them),
// only the 3.5-character gap between requests. Their traffic goes to the default observer.
[[nodiscard]] ClientFactory serialProbeClients(std::string device,
                                               std::shared_ptr<const modbus::WakeSignal> cancel);

}  // namespace nivo::discovery
