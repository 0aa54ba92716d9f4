/*
 * Turns the platform's raw port list into ports a user can pick, and the picked or typed text back
 * into a device. enumerateUsablePorts sorts with deviceNameLess, then tries each port and splits
 * them into offered and left out. choosePort searches that result first and runs a trial only for
 * text that matches no listed description. Nothing is kept between calls: the lister and the trial
 * come in as arguments.
 */
#include "connection/serial_ports.h"

#include <algorithm>

#include "connection/port_texts.h"
#include "modbus/client.h"

namespace nivo {
namespace {

constexpr int kHexIdWidth = 4;

constexpr int kHexBase = 16;

QString hex4(quint16 v) {
    return QStringLiteral("%1").arg(v, kHexIdWidth, kHexBase, QLatin1Char('0')).toUpper();
}

bool isAsciiDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Length of the run of ASCII digits starting at `i`.
qsizetype digitRun(const QString& s, qsizetype i) {
    qsizetype end = i;
    while (end < s.size() && isAsciiDigit(s.at(end)))
        ++end;
    return end - i;
}

// Compares two runs of ASCII digits by value (leading zeros ignored); <0, 0, >0.
int compareDigitRuns(QStringView a, QStringView b) {
    // The last digit stays even when it is a zero, so "000" shrinks to "0" and not to nothing.
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    // With leading zeros gone, the longer run is the larger number ("10" beats "2"), and runs of
    // equal length order by character just as by value. No integer is made, so a long run can't
    // overflow.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}  // namespace

QString hardwareId(std::optional<quint16> vid, std::optional<quint16> pid,
                   const QString& serialNumber) {
    // One missing id is enough for "n/a", and the serial number is then dropped too.
    if (!vid || !pid) return QStringLiteral("n/a");
    QString id = QStringLiteral("USB VID:PID=%1:%2").arg(hex4(*vid), hex4(*pid));
    if (!serialNumber.isEmpty()) id += QStringLiteral(" SER=") + serialNumber;
    return id;
}

bool deviceNameLess(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a.at(i)) && isAsciiDigit(b.at(j))) {
            const qsizetype ra = digitRun(a, i);
            const qsizetype rb = digitRun(b, j);
            const int c = compareDigitRuns(QStringView(a).mid(i, ra), QStringView(b).mid(j, rb));
            if (c != 0) return c < 0;
            // Runs of equal value can differ in length, so each index moves by its own run: past
            // "tty01" and "tty1", i is 5 and j is 4.
            i += ra;
            j += rb;
            continue;
        }
        if (a.at(i) != b.at(j)) return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    // At least one name is used up here, and the one with less left goes first: "ttyS" before
    // "ttyS0".
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    // Equal by value ("tty01" and "tty1"): fall back to plain order so the sort is strict.
    return a < b;
}

PortTrialOutcome trialOpenPort(const QString& device) {
    modbus::SerialSettings settings;
    settings.port = device.toStdString();
    const std::unique_ptr<modbus::ModbusClient> client = modbus::makeSerialClient(settings);
    if (!client->open()) {
        // A failed open must carry an error even if the client recorded none, because an outcome
        // without a refusal counts as opened.
        return {client->lastOpenError().value_or(
            modbus::Error{modbus::ErrorKind::Connection, "cannot open " + settings.port})};
    }
    client->close();
    return {};
}

std::optional<QString> UsablePorts::deviceFor(const QString& description) const {
    const qsizetype index = portsDesc.indexOf(description);
    if (index < 0) return std::nullopt;
    return portsCom.at(index);
}

UsablePorts enumerateUsablePorts(const PortLister& lister, const PortTrial& trial) {
    QList<PortInfo> ports = lister ? lister() : QList<PortInfo>{};
    // Stable, so entries with the same device name keep the lister's order.
    std::stable_sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
        return deviceNameLess(a.device, b.device);
    });
    UsablePorts usable;
    for (const PortInfo& port : ports) {
        PortTrialOutcome outcome = trial(port.device);
        if (!outcome.opened()) {
            usable.leftOut.push_back({port.device, std::move(*outcome.refusal)});
            continue;
        }
        // Both lists grow together; deviceFor uses an index found in one to read the other.
        usable.portsDesc.push_back(port.description);
        usable.portsCom.push_back(port.device);
    }
    return usable;
}

PortChoice choosePort(const UsablePorts& ports, const QString& text, const PortTrial& trial) {
    // The match uses the text as it stands, and a listed port isn't tried again; only unlisted
    // text is trimmed and tried.
    if (const std::optional<QString> listed = ports.deviceFor(text)) return {*listed, {}};
    const QString device = text.trimmed();
    if (device.isEmpty()) return {{}, kSelectValidPortText};
    PortTrialOutcome outcome = trial(device);
    if (!outcome.opened())
        return {{},
                QStringLiteral("Cannot use %1: %2").arg(device, leftOutReason(*outcome.refusal))};
    return {device, {}};
}

QString portListLogLine(const QStringList& devices) {
    QStringList quoted;
    quoted.reserve(devices.size());
    for (const QString& d : devices)
        quoted.push_back(QLatin1Char('\'') + d + QLatin1Char('\''));
    return QStringLiteral("Available COM Ports: [") + quoted.join(QStringLiteral(", ")) +
           QLatin1Char(']');
}

QString leftOutLogLine(const LeftOutPort& port) {
    return QStringLiteral("Left out %1: %2").arg(port.device, leftOutReason(port.refusal));
}

}  // namespace nivo
