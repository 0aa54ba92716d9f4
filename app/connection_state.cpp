/*
 * Switches the main window between connected and disconnected. onConnected() hides the splash,
 * enables the menu entries and buttons, then tells the state listeners; Disconnect and Reconnect
 * share goDisconnected(), which undoes this in a fixed order. Opening the dialog changes no state
 * by itself: only onConnected() sets the connected flag.
 */
#include "app/connection_state.h"

#include <QAction>
#include <QFrame>
#include <QLabel>

#include "app/main_window.h"
#include "core/link/device_link.h"
#include "ui/button_groups.h"
#include "ui/widgets/widgets.h"

namespace nivo {

ConnectionState::ConnectionState(MainWindow& window, ButtonGroups& groups,
                                 std::shared_ptr<DeviceLink> link)
    : window_(window), groups_(groups), link_(std::move(link)) {}

void ConnectionState::updateMenu(bool isConnected) {
    window_.actConnect()->setEnabled(!isConnected);
    window_.actReconnect()->setEnabled(isConnected);
    window_.actDisconnect()->setEnabled(isConnected);
}

void ConnectionState::showSplash(const QString& text) {
    window_.splashLabel()->setText(text);
    setTextColor(window_.splashLabel(), kGray);
    // onConnected() hides the cell around the splash, margins included; showing the splash alone
    // would leave it invisible inside a hidden parent.
    window_.splash()->parentWidget()->show();
    window_.splash()->show();
}

void ConnectionState::onConnect() {
    if (openDialog_) openDialog_();
}

void ConnectionState::onConnected() {
    connected_ = true;
    window_.splash()->parentWidget()->hide();
    updateMenu(true);
    groups_.buttonsDisable(/*disable=*/false, Group::All);
    tellState();
}

void ConnectionState::tellState() {
    for (const auto& listener : stateListeners_)
        listener(connected_);
}

void ConnectionState::goDisconnected(const QString& splashText) {
    // A copy: a hook may register another hook while these run.
    const std::vector<std::function<void()>> hooks = hooks_;
    // Hooks run while connected() is still true and the link has not been closed here; listeners
    // come last and find everything switched.
    for (const auto& hook : hooks)
        hook();
    connected_ = false;
    link_->close();
    updateMenu(false);
    groups_.buttonsDisable(/*disable=*/true, Group::All);
    showSplash(splashText);
    tellState();
}

void ConnectionState::onReconnect() {
    goDisconnected(kSplashAfterReconnect);
    onConnect();
}

void ConnectionState::onDisconnect() {
    goDisconnected(kSplashAfterDisconnect);
}

}  // namespace nivo
