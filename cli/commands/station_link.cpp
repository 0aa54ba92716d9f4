#include "cli/commands/station_link.h"

#include <QString>

#include "core/link/link_settings.h"

namespace nivo::cli {

std::string Target::label() const {
    if (const auto* tcp = std::get_if<TcpTarget>(&where)) return tcp->label;
    return std::get<SerialTarget>(where).device;
}

std::vector<Target> targetsOf(const Invocation& inv) {
    std::vector<Target> out;
    if (inv.serial) out.push_back({*inv.serial});
    for (const TcpTarget& t : inv.tcp)
        out.push_back({t});
    return out;
}

ClientSettings linkSettings(const Target& target, const Invocation& inv) {
    if (const auto* tcp = std::get_if<TcpTarget>(&target.where)) {
        return linkTcpSettings(tcp->host, tcp->port,
                               Seconds(inv.timeoutS.value_or(kDefaultTcpTimeoutS)));
    }
    const auto& serial = std::get<SerialTarget>(target.where);
    return linkSerialSettings(serial.device, serial.baud, serial.frame);
}

std::unique_ptr<modbus::ModbusClient> linkClient(const Target& target, const Invocation& inv) {
    const ClientSettings settings = linkSettings(target, inv);
    if (const auto* tcp = std::get_if<modbus::TcpSettings>(&settings))
        return modbus::makeTcpClient(*tcp);
    return modbus::makeSerialClient(std::get<modbus::SerialSettings>(settings));
}

std::unique_ptr<modbus::ModbusClient> scanClient(const Target& target, const Invocation& inv) {
    if (const auto* tcp = std::get_if<TcpTarget>(&target.where)) {
        return modbus::makeTcpClient(scanTcpClientSettings(
            tcp->host, tcp->port, inv.timeoutS ? Seconds(*inv.timeoutS) : kScanTcpTimeout));
    }
    const auto& serial = std::get<SerialTarget>(target.where);
    return modbus::makeSerialClient(
        scanSerialClientSettings(serial.device, serial.baud, serial.frame));
}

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
    if (!client->open()) return openFailedText(target, *client);
    auto link = std::make_shared<DeviceLink>();
    link->replace(std::move(client), std::to_string(inv.unit), linkSettings(target, inv));
    return link;
}

}  // namespace nivo::cli
