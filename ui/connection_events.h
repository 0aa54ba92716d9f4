#pragma once
// What panels and dialogs may tell or ask of the window's connection state: that a connection
// was made, and to be told before Disconnect or Reconnect close the link. The window's shell
// implements it.
// Thread: GUI thread only.
#include <functional>

namespace nivo {

class ConnectionEvents {
public:
    virtual ~ConnectionEvents() = default;
    // A connection dialog replaced the link: the window switches to its connected state.
    virtual void onConnected() = 0;
    // Runs before Disconnect and Reconnect close the link.
    virtual void addDisconnectHook(std::function<void()> hook) = 0;
    [[nodiscard]] virtual bool connected() const = 0;
};

}  // namespace nivo
