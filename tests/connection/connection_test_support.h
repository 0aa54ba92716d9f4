#pragma once
// What the connection tests share: ports a test offers (ptys of simulated stations), the dialog
// opened without blocking, and short scan times.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "connection/connection_dialog.h"
#include "connection/connection_dialog_window.h"
#include "connection/serial_ports.h"
#include "tests/support/app_fixture.h"

namespace nivo::test {

// A port list the test can change while the application holds the lister.
class TestPorts {
public:
    void add(const std::string& device, const QString& description) {
        ports_->push_back({QString::fromStdString(device), description, QStringLiteral("n/a")});
    }
    [[nodiscard]] PortLister lister() const {
        return [ports = ports_] { return *ports; };
    }

private:
    std::shared_ptr<QList<PortInfo>> ports_ = std::make_shared<QList<PortInfo>>();
};

inline TestAppOptions withPorts(const TestPorts& ports, Tunables tunables = {}) {
    TestAppOptions o;
    o.portLister = ports.lister();
    o.tunables = tunables;
    return o;
}

// Selects a connection type as the user does: the option menu changes and calls toggleType.
inline void chooseType(ConnectionDialog* d, const QString& type) {
    d->typeMenu()->setCurrentText(type);
    emit d->typeMenu()->textActivated(type);
}

inline void fillTcp(ConnectionDialog* d, uint16_t port,
                    const QString& timeout = QStringLiteral("3")) {
    chooseType(d, kTypeTcp);
    d->ipEntry()->setText(QStringLiteral("127.0.0.1"));
    d->serverPortEntry()->setText(QString::number(port));
    d->timeoutEntry()->setText(timeout);
}

// Runs `act` on the next connection dialog once it is up, from inside the event loop of
// whatever opened it (connectDialog waits in exec()).
inline void onNextConnectionDialog(std::function<void(ConnectionDialog*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* d = qobject_cast<ConnectionDialog*>(QApplication::activeModalWidget());
        if (d == nullptr) return;
        timer->stop();
        timer->deleteLater();
        act(d);
    });
    timer->start();
}

inline constexpr int kWaitMs = 10000;

}  // namespace nivo::test
