#pragma once
// How the program's clients talk to a station, whoever builds them (the connection dialog, the
// slave ID scan, the command-line tool): the device link's settings and the scan's.
// Pure: settings only; nothing is opened here.
#include <cstdint>
#include <string>
#include <variant>

#include "core/clock.h"
#include "modbus/client.h"

namespace nivo {

inline constexpr int kDefaultTcpTimeoutS = 3;  // the connection dialog's time-out entry
// Extra sends after a failed try, over TCP: a silent station costs up to 1 + kLinkTcpRetries
// times the time-out (plus the reconnects when the connection is not kept open). The serial
// link and the scans send once.
inline constexpr int kLinkTcpRetries = 3;
inline constexpr Seconds kLinkSerialTimeout{0.5};
inline constexpr Seconds kScanTcpTimeout{1.0};
inline constexpr Seconds kScanSerialTimeout{0.3};

// The settings a link's client was made with, as far as they are known (a client handed over
// without them: monostate). Reports show the connection from them.
using ClientSettings = std::variant<std::monostate, modbus::SerialSettings, modbus::TcpSettings>;

// "8-N-1" has no parity; every other frame the station offers is even.
[[nodiscard]] modbus::Parity parityOfFrame(const std::string& frame);

// The device link over TCP: a plain time-out keeps the connection up, and a failed try is sent
// again `retries` times.
[[nodiscard]] modbus::TcpSettings linkTcpSettings(const std::string& host, int port,
                                                  Seconds timeout, int retries = kLinkTcpRetries);
// The device link over a serial line: one send a request.
[[nodiscard]] modbus::SerialSettings linkSerialSettings(const std::string& device, int baud,
                                                        const std::string& frame,
                                                        Seconds timeout = kLinkSerialTimeout);

// A scan probe over TCP: no retry, and the connection drops after a silent probe.
[[nodiscard]] modbus::TcpSettings scanTcpClientSettings(const std::string& host, int port,
                                                        Seconds timeout = kScanTcpTimeout);
// A scan probe over a serial line: no retry and no settle window. Each probe asks another unit,
// so a late answer carries an id the next probe's check refuses; only the 3.5-character gap is
// kept between probes. A 0.2 s settle after each of up to 254 silent addresses would add most of
// a minute to a scan.
[[nodiscard]] modbus::SerialSettings scanSerialClientSettings(const std::string& device, int baud,
                                                              const std::string& frame,
                                                              Seconds timeout = kScanSerialTimeout);

}  // namespace nivo
