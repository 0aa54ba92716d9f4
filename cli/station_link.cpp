/*
 * Turns a parsed command line into the stations to reach and builds their Modbus clients. An
 * invocation becomes a list of targets, TCP or serial, and a target can get one of two clients: a
 * patient one for a lasting device link, or a quick one for scan probes. connectLink takes the
 * first kind all the way, returning either an opened link or the text of the failure.
 */
#include "cli/station_link.h"

#include <QString>

#include "device/register_map.h"

namespace nivo::cli {
namespace {

// The device link's settings, as the connection dialog and the program's times give them.
constexpr int kLinkTcpRetries = 3;
constexpr modbus::Seconds kLinkSerialTimeout{0.5};
// The scan window's settings.
constexpr modbus::Seconds kScanTcpTimeout{1.0};
constexpr modbus::Seconds kScanSerialTimeout{0.3};

modbus::Parity parityOf(const std::string& frame) {
    return station::parityLetter(frame) == 'N' ? modbus::Parity::None : modbus::Parity::Even;
}

modbus::SerialSettings serialSettings(const SerialTarget& s, modbus::Seconds timeout) {
    modbus::SerialSettings out;
    out.port = s.device;
    out.responseTimeout = timeout;
    out.baud = s.baud;
    out.parity = parityOf(s.frame);
    out.retries = 0;
    return out;
}

}  // namespace

std::string Target::label() const {
    if (const auto* tcp = std::get_if<TcpTarget>(&where)) return tcp->label;
    return std::get<SerialTarget>(where).device;
}

// The serial line comes first, then the TCP stations in the order given. Several units on one
// serial line still make a single target.
std::vector<Target> targetsOf(const Invocation& inv) {
    std::vector<Target> out;
    if (inv.serial) out.push_back({*inv.serial});
    for (const TcpTarget& t : inv.tcp)
        out.push_back({t});
    return out;
}

// The timeout option reaches TCP only; a serial link keeps its fixed 0.5 s. TCP retries and holds
// its connection through a failed request.
std::unique_ptr<modbus::ModbusClient> linkClient(const Target& target, const Invocation& inv) {
    if (const auto* tcp = std::get_if<TcpTarget>(&target.where)) {
        modbus::TcpSettings s;
        s.host = tcp->host;
        s.port = tcp->port;
        s.timeout = modbus::Seconds(inv.timeoutS.value_or(kDefaultTcpTimeoutS));
        s.keepOpenAfterFailure = true;
        s.retries = kLinkTcpRetries;
        return modbus::makeTcpClient(s);
    }
    return modbus::makeSerialClient(
        serialSettings(std::get<SerialTarget>(target.where), kLinkSerialTimeout));
}

std::unique_ptr<modbus::ModbusClient> scanClient(const Target& target, const Invocation& inv) {
    if (const auto* tcp = std::get_if<TcpTarget>(&target.where)) {
        modbus::TcpSettings s;
        s.host = tcp->host;
        s.port = tcp->port;
        // A given timeout replaces the scan's own: 5 makes each probe wait up to 5 s instead of 1.
        s.timeout = inv.timeoutS ? modbus::Seconds(*inv.timeoutS) : kScanTcpTimeout;
        s.keepOpenAfterFailure = false;
        s.retries = 0;
        return modbus::makeTcpClient(s);
    }
    modbus::SerialSettings s =
        serialSettings(std::get<SerialTarget>(target.where), kScanSerialTimeout);
    // Each probe asks another unit, so a late answer fails the next probe's unit check anyway.
    s.settleWindow = modbus::Seconds{0};
    return modbus::makeSerialClient(s);
}

// Meant for right after a failed open(), while the client still holds the reason; without one the
// text ends before the brackets.
std::string openFailedText(const Target& target, const modbus::ModbusClient& client) {
    std::string text =
        std::holds_alternative<TcpTarget>(target.where)
            ? "Could not connect to " + target.label() + "."
            : "Could not connect to " + target.label() + ". Is the port already open?";
    if (const auto why = client.lastOpenError()) text += " (" + why->message + ")";
    return text;
}

std::variant<std::shared_ptr<DeviceLink>, std::string> connectLink(const Target& target,
                                                                   const Invocation& inv) {
    std::shared_ptr<modbus::ModbusClient> client = linkClient(target, inv);
    // Opened before the link exists, so a caller gets no link with an unopened client; on failure
    // the client is destroyed on return.
    if (!client->open()) return openFailedText(target, *client);
    auto link = std::make_shared<DeviceLink>();
    link->replace(std::move(client), std::to_string(inv.unit));
    return link;
}

}  // namespace nivo::cli
