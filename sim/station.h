#pragma once
// A simulated station for tests, benchmarks and people without the hardware: the station's
// holding registers and commands, served over Modbus TCP and Modbus RTU (on a pseudo-terminal or
// a serial device), with faults on demand and a log of every request received.
// Thread-safe: every member may be called from any thread; the station serves on its own
// threads.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modbus/exception_code.h"
#include "sim/types.h"
#include "sim/wire/serial_line.h"

namespace nivo::sim {

class StationCore;
class TcpServer;
class RtuServer;

class Station {
public:
    explicit Station(StationConfig cfg = {});
    ~Station();  // stops serving, joins every thread
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Listens on host:port (0: a free port) after closing a previous listener; the bound port,
    // 0 on failure. Several clients may be connected at once.
    [[nodiscard]] uint16_t listenTcp(const std::string& host = "127.0.0.1", uint16_t port = 0);
    // Closes the listener and all connections, as a killed server; listenTcp on the same port
    // starts it again.
    void stopTcp();

    // A new pseudo-terminal served with RTU (after closing the previous line); the slave's path
    // (/dev/pts/N), "" on failure. With `baud`, the station answers only while the client has
    // set the pty to that speed (a pty keeps the speed its client sets but carries no parity,
    // so over a pty only the baud rate can be wrong). Where there are no pseudo-terminals
    // (Windows), "" always.
    [[nodiscard]] std::string openPty(std::optional<int> baud = std::nullopt);
    // Serves RTU on an existing serial device (a COM port on Windows), opened exclusively and
    // set to the given baud rate and parity; false when it can't be, and then `why` (if given)
    // says why.
    [[nodiscard]] bool openRtu(const std::string& path, LineSettings line = {},
                               std::string* why = nullptr);
    // Closes the pty or device, as a pulled cable.
    void stopRtu();

    // The next `times` requests addressed to this unit get `f` (-1: until clearFaults()).
    void injectFault(Fault f, int times = 1);
    void clearFaults();
    // From now on each request without an injected fault gets a random one with this
    // probability, drawn reproducibly from `seed`.
    void setFaultRate(double probability, uint32_t seed);
    // Requests received during the next `d` are ignored (not carried out, not answered).
    void setSilentFor(std::chrono::milliseconds d);
    void setReplyDelay(std::chrono::milliseconds d);  // every answer waits `d`
    void setLateDelay(std::chrono::milliseconds d);   // how late Fault::Late answers (1 s)
    // From the next request on, every `every`-th answer comes `by` late (Fault::Late, after the
    // injected faults); `by` of 0 or `every` <= 0 stops it. Set in one call, so that a station
    // started late never gives an answer on time by accident.
    void answerLate(std::chrono::milliseconds by, int every = 1);
    // Every request touching `reg` gets exception `code`; nullopt clears.
    void setExceptionFor(uint16_t reg, std::optional<modbus::ExceptionCode> code);

    // The register as a read would give it now (0 where a read gives an exception).
    [[nodiscard]] uint16_t reg(uint16_t address) const;
    // Sets a register; a computed one (measurement block, 46, 51) keeps the value from then on.
    void setReg(uint16_t address, uint16_t value);
    [[nodiscard]] StationConfig config() const;
    void setConfig(const StationConfig& cfg);

    [[nodiscard]] std::vector<RequestRecord> requests() const;
    void clearRequests();
    // True once at least n requests were received since the last clearRequests().
    [[nodiscard]] bool waitForRequests(size_t n, std::chrono::milliseconds timeout) const;
    // Appends one JSON object per received request to `path` ("-": standard output, "": stop);
    // false when the file can't be opened.
    bool setLogFile(const std::string& path);

private:
    std::unique_ptr<StationCore> core_;
    std::unique_ptr<TcpServer> tcp_;
    std::unique_ptr<RtuServer> rtu_;
};

}  // namespace nivo::sim
