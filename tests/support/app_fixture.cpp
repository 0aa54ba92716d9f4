/*
 * Builds the application for a test around a ManualClock and a RecordingPopups, and links it to a
 * device without going through the connection dialog. Both connect methods make settings and a
 * client from them, then pass the two to attach, which opens the client and only then touches the
 * application's link. The log is read back from the main window's own text box.
 */
#include "tests/support/app_fixture.h"

#include <QPlainTextEdit>

#include "app/connection_state.h"
#include "app/main_window.h"
#include "core/link/device_link.h"
#include "core/link/link_settings.h"
#include "modbus/client.h"

namespace nivo::test {

TestApp::TestApp(TestAppOptions options) {
    auto popups = std::make_unique<RecordingPopups>();
    // Taken before the move below, which hands the object to the application; the pointer is good
    // only while its new owner keeps it.
    popups_ = popups.get();
    clock_ = std::make_shared<ManualClock>();
    AppOptions o;
    o.clock = clock_;
    o.popups = std::move(popups);
    o.portLister = std::move(options.portLister);
    o.tunables = options.tunables;
    o.saveDialog = std::move(options.saveDialog);
    app_ = std::make_unique<Application>(std::move(o));
}

TestApp::~TestApp() = default;

QString TestApp::logText() const {
    return app_->window().logBox()->toPlainText();
}

QStringList TestApp::logLines() const {
    const QString text = logText();
    // Splitting an empty text would give one empty line, so an empty log is handled apart and
    // counts as no lines.
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

bool TestApp::connectTcp(uint16_t port, const std::string& slaveId, double timeoutS) {
    // As the connection dialog sets the link up.
    const modbus::TcpSettings settings =
        linkTcpSettings("127.0.0.1", port, Seconds(timeoutS), ctx().tunables.tcpRetries);
    return attach(modbus::makeTcpClient(settings), slaveId, settings);
}

bool TestApp::connectSerial(const std::string& device, const std::string& slaveId, int baud,
                            double timeoutS, std::optional<Seconds> settleWindow) {
    modbus::SerialSettings settings =
        linkSerialSettings(device, baud, kTestSerialFrame, Seconds(timeoutS));
    if (settleWindow) settings.settleWindow = *settleWindow;
    return attach(modbus::makeSerialClient(settings), slaveId, settings);
}

bool TestApp::attach(std::shared_ptr<modbus::ModbusClient> client, const std::string& slaveId,
                     ClientSettings settings) {
    // Opened before the link is replaced, so a failure leaves the current link and the connection
    // state as they were.
    if (!client->open()) return false;
    ctx().link->replace(std::move(client), slaveId, std::move(settings));
    ctx().connection.onConnected();
    return true;
}

}  // namespace nivo::test
