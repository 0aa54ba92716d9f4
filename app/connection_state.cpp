#include "app/connection_state.h"

#include <QAction>
#include <QFrame>
#include <QLabel>

#include "app/main_window.h"
#include "device/device_link.h"
#include "ui/button_groups.h"
#include "ui/widgets.h"

namespace nivo {

ConnectionState::ConnectionState(MainWindow& window, ButtonGroups& groups,
                                 std::shared_ptr<DeviceLink> link)
    : window_(window), groups_(groups), link_(std::move(link)) {}

void ConnectionState::update_menu(bool is_connected) {
    window_.actConnect->setEnabled(!is_connected);
    window_.actReconnect->setEnabled(is_connected);
    window_.actDisconnect->setEnabled(is_connected);
}

void ConnectionState::_show_splash(const QString& text) {
    window_.splashLabel->setText(text);
    setTextColor(window_.splashLabel, kGray);
    window_.splash->parentWidget()->show();
    window_.splash->show();
}

void ConnectionState::on_connect() {
    if (open_dialog_) open_dialog_();
}

void ConnectionState::on_connected() {
    connected_ = true;
    window_.splash->parentWidget()->hide();
    update_menu(true);
    groups_.buttons_disable(false, Group::All);
}

void ConnectionState::goDisconnected(const QString& splash_text) {
    // A copy: a hook may register another hook while these run.
    const std::vector<std::function<void()>> hooks = hooks_;
    for (const auto& hook : hooks)
        hook();
    connected_ = false;
    link_->close();
    update_menu(false);
    groups_.buttons_disable(true, Group::All);
    _show_splash(splash_text);
}

void ConnectionState::on_reconnect() {
    goDisconnected(kSplashAfterReconnect);
    on_connect();
}

void ConnectionState::on_disconnect() {
    goDisconnected(kSplashAfterDisconnect);
}

}  // namespace nivo
