/*
 * Turns dialog texts into scan client settings and runs the scan on its own detached thread.
 * startSlaveScan shows the window first, then gives the worker the open client together with the
 * cancel flag, gate and end signal taken from that window. Progress and the outcome travel back as
 * closures posted through the gate.
 */
#include "connection/slave_scan.h"

#include <thread>

#include "connection/scan_window.h"
#include "core/input/tcp_fields.h"
#include "core/input/whole_number.h"
#include "core/link/link_settings.h"
#include "core/link/scan_worker.h"
#include "station/register_map.h"
#include "ui/post_gate.h"

namespace nivo {

QString serialScanDescription(const QString& device, const QString& baudText) {
    return QStringLiteral("Serial %1 @ %2 baud").arg(device, baudText);
}

QString tcpScanDescription(const QString& ip, const QString& portText) {
    return QStringLiteral("TCP/IP %1:%2").arg(ip, portText);
}

modbus::SerialSettings scanSerialSettings(const QString& device, const QString& baudText,
                                          const QString& frameText, const Tunables& tunables) {
    const std::optional<WholeNumber> baud = parseWholeNumber(baudText.toStdString());
    // Text that doesn't parse, or parses without a value, falls back to the station's default baud
    // rate.
    return scanSerialClientSettings(
        device.toStdString(),
        baud && baud->value ? static_cast<int>(*baud->value) : station::kDefaultBaud,
        frameText.toStdString(), tunables.scanSerialTimeout);
}

TcpScanSettings scanTcpSettings(const QString& ip, const QString& portText,
                                const Tunables& tunables) {
    TcpScanSettings out;
    const CheckedNumber port = checkServerPort(portText);
    // Two flags tell three cases apart: both false for text that is no whole number, only
    // portIsNumber for a number that fails the check, both true for a valid port. The settings are
    // filled in each case, so look at the flags first.
    out.portIsNumber = port.verdict != FieldVerdict::NotWholeNumber;
    out.portInRange = port.verdict == FieldVerdict::Valid;
    out.settings = scanTcpClientSettings(ip.toStdString(), port.value, tunables.scanTcpTimeout);
    return out;
}

ScanWindow* startSlaveScan(AppContext& ctx, QWidget* over,
                           std::shared_ptr<modbus::ModbusClient> client, const QString& description,
                           std::function<void(int)> onFound) {
    const ScanCloseDelays delays{ctx.tunables.scanFoundClose, ctx.tunables.scanNotFoundClose};
    auto* window = new ScanWindow(over, description, delays);
    // Set before the worker starts, so no result can arrive ahead of its handler.
    window->setFoundHandler(std::move(onFound));
    window->show();

    // The worker shares only the client, the cancel flag, the gate and the clock; it reaches the
    // window solely through closures that the gate delivers while the window is up.
    std::thread worker([client = std::move(client), cancel = window->cancelFlag(),
                        gate = window->gate(), end = window->workerEnd(), clock = ctx.clock,
                        pause = ctx.tunables.scanPause, window] {
        const scan::Outcome outcome =
            scan::runSlaveScan(*client, *cancel, pause, *clock, [&gate, window](int address) {
                // The address is copied because the closure may run after this callback has
                // returned.
                gate->post([window, address] { window->showProbe(address); });
            });
        // Closed before the outcome is posted, so the scan's client is done with the line when the
        // window finishes.
        client->close();
        gate->post([window, outcome] { window->finish(outcome); });
        // Comes last: once it is set, the client is closed and the outcome posted.
        end->set();
    });
    worker.detach();  // never keeps the program alive
    return window;
}

}  // namespace nivo
