/*
 * Fills in the settings for TCP and serial clients. The scan variants start from the link's
 * settings and override what differs, so a change to a link function reaches the matching scan
 * too.
 */
#include "core/link/link_settings.h"

#include "station/register_map.h"

namespace nivo {

modbus::Parity parityOfFrame(const std::string& frame) {
    // Only the parity letter counts here: anything but 'N' becomes even.
    return station::parityLetter(frame) == 'N' ? modbus::Parity::None : modbus::Parity::Even;
}

modbus::TcpSettings linkTcpSettings(const std::string& host, int port, Seconds timeout,
                                    int retries) {
    modbus::TcpSettings s;
    s.host = host;  // goes to name resolution only
    s.port = port;
    s.timeout = timeout;
    s.keepOpenAfterFailure = true;
    s.retries = retries;
    return s;
}

modbus::SerialSettings linkSerialSettings(const std::string& device, int baud,
                                          const std::string& frame, Seconds timeout) {
    modbus::SerialSettings s;
    s.port = device;
    s.responseTimeout = timeout;
    s.baud = baud;
    s.parity = parityOfFrame(frame);
    s.retries = 0;
    return s;
}

modbus::TcpSettings scanTcpClientSettings(const std::string& host, int port, Seconds timeout) {
    // The explicit 0 overrides the default of 3 retries, with which a silent address would cost up
    // to four time-outs.
    modbus::TcpSettings s = linkTcpSettings(host, port, timeout, 0);
    s.keepOpenAfterFailure = false;
    return s;
}

modbus::SerialSettings scanSerialClientSettings(const std::string& device, int baud,
                                                const std::string& frame, Seconds timeout) {
    // Retries are already 0 from the link settings, so only the settle window is changed.
    modbus::SerialSettings s = linkSerialSettings(device, baud, frame, timeout);
    s.settleWindow = Seconds{0};
    return s;
}

}  // namespace nivo
