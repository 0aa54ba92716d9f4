#pragma once
// Modbus RTU on a pseudo-terminal or a serial device: one thread reads frames off the line,
// ends a frame by its length or by a quiet gap, and answers.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sim/station_core.h"
#include "sim/wire/serial_line.h"

namespace nivo::sim {

class RtuServer {
public:
    explicit RtuServer(StationCore& core);
    ~RtuServer();
    RtuServer(const RtuServer&) = delete;
    RtuServer& operator=(const RtuServer&) = delete;

    // A new pty, served after closing the previous line; the slave's path, "" on failure (and
    // always where there are no pseudo-terminals). With `baud`, a request is answered only while
    // the client has set the pty to that speed, which the pty keeps (it forces 8 bits without
    // parity, so the frame can't differ): a request sent at another speed counts as garbage, as
    // a station's UART would make of it.
    [[nodiscard]] std::string openPty(std::optional<unsigned> baud = std::nullopt);
    // Serves `path` after closing the previous line; the reason when it can't be opened as a
    // serial port.
    [[nodiscard]] std::optional<modbus::Error> openDevice(const std::string& path,
                                                          const LineSettings& line);
    // Stops serving and closes the line (a pty's clients see a hang-up).
    void stop();

private:
    struct Session;
    void startLocked(std::unique_ptr<Session> session);
    void stopLocked();

    StationCore& core_;
    // Serializes the opening and closing from the user's threads; the serving thread never
    // takes it.
    std::mutex controlMu_;
    std::unique_ptr<Session> session_;
};

}  // namespace nivo::sim
