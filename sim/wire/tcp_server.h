#pragma once
// Modbus TCP: one listening socket, one thread accepting, one thread per connection so that a
// slow or late answer to one client never holds up another.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "sim/station_core.h"

namespace nivo::sim {

class TcpServer {
public:
    explicit TcpServer(StationCore& core);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on host:port (port 0: any free one) after stopping a previous listener; returns
    // the bound port, 0 on failure.
    [[nodiscard]] uint16_t listen(const std::string& host, uint16_t port);
    // Closes the listener and every connection; returns once their threads have ended.
    void stop();

private:
    struct Session;

    void stopLocked();

    StationCore& core_;
    // Serializes listen() and stop() from the user's threads; the server's own threads never
    // take it, so holding it while they are joined cannot deadlock.
    std::mutex controlMu_;
    std::unique_ptr<Session> session_;
};

}  // namespace nivo::sim
