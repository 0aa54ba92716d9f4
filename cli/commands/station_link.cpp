#include "cli/commands/station_link.h"

#include <QString>
#include <algorithm>
#include <map>
#include <set>

#include "core/link/link_settings.h"
#include "core/link/link_texts.h"
#include "modbus/transport/serial_line.h"
#include "modbus/transport/tcp_stream.h"

namespace nivo::cli {

std::string Target::label() const {
    const std::string where = std::holds_alternative<TcpTarget>(this->where)
                                  ? std::get<TcpTarget>(this->where).label
                                  : std::get<SerialTarget>(this->where).device;
    return unitInLabel ? where + "/" + std::to_string(unit) : where;
}

std::string Target::connection() const {
    if (const auto* tcp = std::get_if<TcpTarget>(&where)) return "tcp " + tcp->label;
    return "serial " + std::get<SerialTarget>(where).device;
}

std::vector<Target> targetsOf(const Connection& connection) {
    std::vector<Target> out;
    if (connection.serial) {
        const std::vector<int> units =
            connection.units.empty() ? std::vector<int>{connection.unit} : connection.units;
        for (int unit : units)
            out.push_back({*connection.serial, unit, units.size() > 1});
    }
    for (const TcpTarget& t : connection.tcp)
        out.push_back({t, t.unit.value_or(connection.unit), t.unit.has_value()});
    std::map<std::string, int> perConnection;
    for (const Target& t : out)
        ++perConnection[t.connection()];
    for (Target& t : out) {
        if (perConnection[t.connection()] > 1) t.unitInLabel = true;
    }
    return out;
}

std::vector<Bus> busesOf(const std::vector<Target>& targets) {
    std::vector<Bus> buses;
    std::map<std::string, size_t> byConnection;
    for (size_t i = 0; i < targets.size(); ++i) {
        const auto [it, added] = byConnection.emplace(targets[i].connection(), buses.size());
        if (added) buses.emplace_back();
        buses[it->second].push_back(i);
    }
    return buses;
}

std::optional<std::string> duplicateStation(const std::vector<Target>& targets) {
    std::set<std::pair<std::string, int>> seen;
    for (const Target& t : targets) {
        if (!seen.emplace(t.connection(), t.unit).second) return t.label();
    }
    return std::nullopt;
}

ClientSettings linkSettings(const Target& target, std::optional<int> timeoutS) {
    if (const auto* tcp = std::get_if<TcpTarget>(&target.where)) {
        return linkTcpSettings(tcp->host, tcp->port,
                               Seconds(timeoutS.value_or(kDefaultTcpTimeoutS)));
    }
    const auto& serial = std::get<SerialTarget>(target.where);
    return linkSerialSettings(serial.device, serial.baud, serial.frame);
}

std::unique_ptr<modbus::ModbusClient> linkClient(const Target& target, std::optional<int> timeoutS,
                                                 std::shared_ptr<const modbus::WakeSignal> wake) {
    const ClientSettings settings = linkSettings(target, timeoutS);
    if (const auto* tcp = std::get_if<modbus::TcpSettings>(&settings)) {
        return modbus::makeTcpClient(
            *tcp, std::make_unique<modbus::TcpStream>(tcp->host, tcp->port, std::move(wake)));
    }
    const auto& serial = std::get<modbus::SerialSettings>(settings);
    return modbus::makeSerialClient(
        serial, std::make_unique<modbus::SerialLine>(
                    serial.port, static_cast<unsigned>(std::max(serial.baud, 0)), serial.parity,
                    std::move(wake)));
}

std::unique_ptr<modbus::ModbusClient> scanClient(const Target& target,
                                                 std::optional<int> timeoutS) {
    if (const auto* tcp = std::get_if<TcpTarget>(&target.where)) {
        return modbus::makeTcpClient(scanTcpClientSettings(
            tcp->host, tcp->port, timeoutS ? Seconds(*timeoutS) : kScanTcpTimeout));
    }
    const auto& serial = std::get<SerialTarget>(target.where);
    return modbus::makeSerialClient(
        scanSerialClientSettings(serial.device, serial.baud, serial.frame));
}

std::string openFailedText(const Target& target, const modbus::ModbusClient& client) {
    // The window's text on one line: a message line of its own on standard error.
    std::string text =
        couldNotConnectText(QString::fromStdString(target.label()),
                            std::holds_alternative<SerialTarget>(target.where), QStringLiteral(" "))
            .toStdString();
    if (const auto why = client.lastOpenError()) text += " (" + why->message + ")";
    return text;
}

std::variant<std::shared_ptr<DeviceLink>, std::string> connectLink(
    const Target& target, std::optional<int> timeoutS,
    std::shared_ptr<const modbus::WakeSignal> wake) {
    std::shared_ptr<modbus::ModbusClient> client = linkClient(target, timeoutS, std::move(wake));
    if (!client->open()) return openFailedText(target, *client);
    return linkOver(std::move(client), target, timeoutS);
}

std::shared_ptr<DeviceLink> linkOver(std::shared_ptr<modbus::ModbusClient> client,
                                     const Target& target, std::optional<int> timeoutS) {
    auto link = std::make_shared<DeviceLink>();
    link->replace(std::move(client), std::to_string(target.unit), linkSettings(target, timeoutS));
    return link;
}

}  // namespace nivo::cli
