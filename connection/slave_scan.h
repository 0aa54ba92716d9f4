#pragma once
// The slave ID scan behind "Scan for Slave ID  🔍": the scan client's settings from the dialog's
// fields, and the start of a scan (progress window plus worker thread) with a client that is
// already open. The device link is neither used nor changed.
// Thread: GUI thread only; the worker it starts touches no widget.
#include <QString>
#include <memory>
#include <optional>

#include "modbus/client.h"
#include "ui/app_context.h"

class QWidget;

namespace nivo {

class ScanWindow;

// "Serial {} @ {} baud" and "TCP/IP {}:{}".
[[nodiscard]] QString serialScanDescription(const QString& device, const QString& baudText);
[[nodiscard]] QString tcpScanDescription(const QString& ip, const QString& portText);

// The serial scan client: the dialog's port, baud rate and frame, a short time-out and no
// retries.
[[nodiscard]] modbus::SerialSettings scanSerialSettings(const QString& device,
                                                        const QString& baudText,
                                                        const QString& frameText,
                                                        const Tunables& tunables);

struct TcpScanSettings {
    bool portIsNumber = false;  // false: the scan ends quietly
    bool portInRange = false;   // false: fails like a client that can't be opened
    modbus::TcpSettings settings;
};
// The TCP scan client: the dialog's IP and server port, a short time-out, no retries and no
// keep-open. The dialog's time-out field is not used.
[[nodiscard]] TcpScanSettings scanTcpSettings(const QString& ip, const QString& portText,
                                              const Tunables& tunables);

// Opens the progress window over `over` and starts the worker with `client`, which is open. The
// worker closes the client when the scan ends. `onFound` runs on the GUI thread with the found
// address while the window is still up. Returns the window, which deletes itself.
ScanWindow* startSlaveScan(AppContext& ctx, QWidget* over,
                           std::shared_ptr<modbus::ModbusClient> client, const QString& description,
                           std::function<void(int)> onFound);

}  // namespace nivo
