#pragma once
// The Modbus client the program talks to the station with: blocking, one request at a time.
// Thread: any, but one thread at a time per client; the device link serializes its callers.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "device/modbus/result.h"

namespace nivo::modbus {

using Seconds = std::chrono::duration<double>;

enum class Parity : char { None = 'N', Even = 'E' };

struct SerialSettings {
    std::string port;                      // device path, e.g. /dev/ttyUSB0
    Seconds response_timeout{0.5};
    int baud = 19200;
    Parity parity = Parity::Even;
    int data_bits = 8;
    int stop_bits = 1;
    int retries = 0;                       // extra sends after a time-out
};

struct TcpSettings {
    std::string host;
    int port = 502;
    Seconds timeout{3.0};
    bool keep_open_after_failure = false;  // a plain time-out leaves the connection up
    int retries = 0;                       // extra sends after a time-out or a lost connection
};

class ModbusClient {
public:
    virtual ~ModbusClient() = default;
    // True if the connection is open now; never throws for an unreachable peer.
    [[nodiscard]] virtual bool open() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;
    virtual void close() = 0;  // harmless when closed
    [[nodiscard]] virtual RequestResult readHoldingRegisters(uint16_t start, uint16_t count,
                                                             int unit) = 0;
    [[nodiscard]] virtual RequestResult writeMultipleRegisters(uint16_t start,
                                                               std::span<const uint16_t> words,
                                                               int unit) = 0;
};

// Nothing is opened by the factories.
[[nodiscard]] std::unique_ptr<ModbusClient> makeSerialClient(SerialSettings settings);
[[nodiscard]] std::unique_ptr<ModbusClient> makeTcpClient(TcpSettings settings);

}  // namespace nivo::modbus
