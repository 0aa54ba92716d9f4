#pragma once
// Whether a station is connected, as the main window shows it: the File menu's connection
// entries, the splash strip and the grouped buttons.
// Thread: GUI thread only.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "ui/connection_events.h"

namespace nivo {

class ButtonGroups;
class DeviceLink;
class MainWindow;

inline const QString kSplashStart = QString::fromUtf8(
    "  \u25B6  Not connected. Use File \u2192 Connect, or click the button to get started.");
inline const QString kSplashAfterDisconnect = QString::fromUtf8(
    "  \u25B6  Disconnected. Use File \u2192 Connect or click the button to reconnect.");
inline const QString kSplashAfterReconnect =
    QString::fromUtf8("  \u25B6  Disconnected. Click 'Connect to Device' to reconnect.");

class ConnectionState final : public ConnectionEvents {
public:
    ConnectionState(MainWindow& window, ButtonGroups& groups, std::shared_ptr<DeviceLink> link);

    // Opens the connection dialog; set once the dialog exists.
    void setDialogOpener(std::function<void()> open) { openDialog_ = std::move(open); }
    // Runs before Disconnect and Reconnect close the link: continuous reading stops there, so
    // the window never polls while it shows itself disconnected.
    void addDisconnectHook(std::function<void()> hook) override {
        hooks_.push_back(std::move(hook));
    }
    // Told true after each connection and false after each disconnection, once the window has
    // switched (the Tools menu's entries that need a station follow it).
    void addStateListener(std::function<void(bool connected)> listener) {
        stateListeners_.push_back(std::move(listener));
    }

    void updateMenu(bool isConnected);
    void showSplash(const QString& text);

    void onConnect();
    void onConnected() override;
    void onReconnect();
    void onDisconnect();

    [[nodiscard]] bool connected() const override { return connected_; }

private:
    void goDisconnected(const QString& splashText);
    void tellState();

    MainWindow& window_;
    ButtonGroups& groups_;
    std::shared_ptr<DeviceLink> link_;
    std::function<void()> openDialog_;
    std::vector<std::function<void()>> hooks_;
    std::vector<std::function<void(bool)>> stateListeners_;
    bool connected_ = false;
};

}  // namespace nivo
