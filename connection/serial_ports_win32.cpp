// The serial port list of Windows: the Ports device class through SetupAPI, which gives each
// COM port the name Device Manager shows ("USB Serial Port (COM3)") and its hardware's USB ids;
// and the COM names among the system's device names (QueryDosDeviceW) that no device of that
// class names, such as a virtual port pair's or one Wine maps to a tty. Qt's serial port module
// is not needed for it.
#include <windows.h>
// After <windows.h>: SetupAPI and the device class ids need its types.
#include <devguid.h>
#include <setupapi.h>

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <vector>

#include "connection/serial_ports.h"
#include "modbus/transport/serial_port.h"

namespace nivo {
namespace {

const char* const kInUse = "in use by another program";
const char* const kAccessDenied = "access denied — the port may be reserved by its driver";
const char* const kNotPresent =
    "not present — is the adapter plugged in? Device Manager lists "
    "the ports under \"Ports (COM & LPT)\"";
constexpr int kHexBase = 16;
constexpr std::size_t kDeviceNamesChars = 1 << 14;
constexpr std::size_t kMaxDeviceNamesChars = 1 << 22;

// A registry value of text, "" when there is none.
QString registryText(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ || bytes == 0) {
        return {};
    }
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()),
                           &bytes) != ERROR_SUCCESS) {
        return {};
    }
    return QString::fromWCharArray(text.data());
}

QString deviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD bytes = 0;
    (void)::SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, nullptr, 0, &bytes);
    if (bytes == 0) return {};
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr,
                                             reinterpret_cast<BYTE*>(text.data()), bytes,
                                             nullptr)) {
        return {};
    }
    return QString::fromWCharArray(text.data());
}

QString instanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
    DWORD chars = 0;
    (void)::SetupDiGetDeviceInstanceIdW(set, &device, nullptr, 0, &chars);
    if (chars == 0) return {};
    std::vector<wchar_t> text(chars + 1, L'\0');
    if (!::SetupDiGetDeviceInstanceIdW(set, &device, text.data(), chars, nullptr)) return {};
    return QString::fromWCharArray(text.data());
}

std::optional<quint16> hexAfter(const QString& id, const QString& tag) {
    const QRegularExpressionMatch m =
        QRegularExpression(tag + QStringLiteral("_([0-9A-Fa-f]{4})")).match(id);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const quint16 value = m.captured(1).toUShort(&ok, kHexBase);
    return ok ? std::optional(value) : std::nullopt;
}

// "USB\VID_0403&PID_6001\A50285BI": the last part is the adapter's serial number, unless
// Windows made one up for an adapter without any (those hold an '&').
QString serialNumberOf(const QString& id) {
    if (!id.startsWith(QStringLiteral("USB\\"), Qt::CaseInsensitive)) return {};
    const QString last = id.section(QLatin1Char('\\'), -1);
    return last.contains(QLatin1Char('&')) ? QString() : last;
}

QString hardwareIdOf(const QString& id) {
    return hardwareId(hexAfter(id, QStringLiteral("VID")), hexAfter(id, QStringLiteral("PID")),
                      serialNumberOf(id));
}

// The COM ports of the Ports device class; LPT ports share the class and are left out.
QList<PortInfo> portsOfDeviceClass() {
    QList<PortInfo> out;
    HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return out;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        const QString name = registryText(key, L"PortName");
        ::RegCloseKey(key);
        if (!modbus::comPortNumber(name.toStdString())) continue;
        const QString friendly = deviceProperty(set, device, SPDRP_FRIENDLYNAME);
        const QString description = friendly.isEmpty() ? name : friendly;
        out.push_back({name, description, hardwareIdOf(instanceId(set, device))});
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return out;
}

// The COM names among the system's device names, whatever their driver: a virtual port pair's,
// or one Wine maps to a tty, which no device of the Ports class names.
QStringList comDeviceNames() {
    // The names are a list of strings, each ended by a null, the list by one more; a buffer too
    // small is grown until the list fits.
    std::vector<wchar_t> names(kDeviceNamesChars);
    DWORD chars = 0;
    while ((chars = ::QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()))) ==
               0 &&
           ::GetLastError() == ERROR_INSUFFICIENT_BUFFER && names.size() < kMaxDeviceNamesChars) {
        names.resize(names.size() * 2);
    }
    QStringList out;
    for (const wchar_t* name = names.data(); chars > 0 && *name != L'\0';
         name += std::wcslen(name) + 1) {
        const QString device = QString::fromWCharArray(name);
        if (modbus::comPortNumber(device.toStdString())) out.push_back(device.toUpper());
    }
    return out;
}

}  // namespace

QList<PortInfo> systemSerialPorts() {
    QList<PortInfo> out = portsOfDeviceClass();
    for (const QString& port : comDeviceNames()) {
        const bool listed = std::any_of(out.cbegin(), out.cend(), [&](const PortInfo& p) {
            return p.device.compare(port, Qt::CaseInsensitive) == 0;
        });
        if (!listed) out.push_back({port, port, hardwareId(std::nullopt, std::nullopt, {})});
    }
    return out;
}

QString leftOutReason(const modbus::Error& refusal) {
    switch (refusal.systemError) {
        // Windows refuses a port another program holds with "Access is denied"; the serial
        // line says that is a port in use.
        case EBUSY:
            return QString::fromUtf8(kInUse);
        case EACCES:
        case EPERM:
            return QString::fromUtf8(kAccessDenied);
        case ENOENT:
            return QString::fromUtf8(kNotPresent);
        default:
            return QString::fromStdString(refusal.message);
    }
}

}  // namespace nivo
