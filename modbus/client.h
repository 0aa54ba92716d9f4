#pragma once
// The Modbus client the program talks to the station with: blocking, one request at a time.
// Thread: any, but one thread at a time per client; the device link serializes its callers.
//
// Retries: `retries` counts the extra sends after a failed try, so a request is sent at most
// 1 + retries times and each send waits up to the time-out for its reply. A try is repeated
// after silence (time-out), a reply cut short, or a lost connection (reconnecting first, one
// connect attempt per retry); on TCP also after a stream that lost its place (the socket is
// closed and reopened). An error response, and a complete reply that fails its checks, are
// final: sending again would get the same answer. How many retries a client gets is its
// maker's choice (see core/link/link_settings.h for the program's).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "modbus/request.h"
#include "modbus/result.h"

namespace nivo::modbus {

using Seconds = std::chrono::duration<double>;

enum class Parity : char { None = 'N', Even = 'E' };

struct SerialSettings {
    std::string port;  // device path, e.g. /dev/ttyUSB0
    Seconds responseTimeout{0.5};
    int baud = 19200;
    Parity parity = Parity::Even;
    int dataBits = 8;
    int stopBits = 1;
    int retries = 0;  // extra sends after a failed try (see above)
    // How long the line must stay quiet after a failed request before the next one goes out, so
    // that a late reply is dropped rather than taken for the next answer (never less than the
    // 3.5-character gap; see rtu_client.cpp).
    Seconds settleWindow{0.2};
    // Added to a reply's time on the line, counted from its first byte: a USB adapter holds
    // what it received for up to its latency timer (16 ms by default) before passing it on, so
    // the rest of a reply can come that much after the line carried it.
    Seconds adapterLatency{0.016};
};

struct TcpSettings {
    std::string host;
    int port = 502;
    Seconds timeout{3.0};               // for connecting, and for each reply
    bool keepOpenAfterFailure = false;  // a plain time-out leaves the connection up
    int retries = 0;                    // extra sends after a failed try (see above)
};

class TrafficObserver;

class ModbusClient {
public:
    virtual ~ModbusClient() = default;
    // True if the connection is open now; never throws for an unreachable peer.
    [[nodiscard]] virtual bool open() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;
    virtual void close() = 0;  // harmless when closed
    // One request to `unit`: read holding registers, write multiple registers, or any function
    // of the table (function_table.h).
    [[nodiscard]] virtual RequestResult request(const Request& request, int unit) = 0;
    // Why the last open() failed (nullopt after a successful one): "connection refused by
    // 127.0.0.1:1502", "cannot open /dev/ttyUSB0: port is in use".
    [[nodiscard]] virtual std::optional<Error> lastOpenError() const { return std::nullopt; }
    // Reports this client's traffic to `observer` from the next request on (nullptr: to nobody).
    // Clients start with the default observer (traffic_observer.h).
    virtual void setTrafficObserver(std::shared_ptr<TrafficObserver> observer) { (void)observer; }
    // The extra sends after a failed try, from the next request on (see above): a caller that
    // knows a peer has gone silent tries it with one send rather than wait out every retry.
    virtual void setRetries(int retries) { (void)retries; }
};

class ByteLink;

// Nothing is opened by the factories.
[[nodiscard]] std::unique_ptr<ModbusClient> makeSerialClient(SerialSettings settings);
[[nodiscard]] std::unique_ptr<ModbusClient> makeTcpClient(TcpSettings settings);
// The same clients over a byte stream the caller supplies in place of the serial port or the
// socket (a scripted one in tests and fuzz targets). `settings.port` and `settings.host` then
// only name the peer in messages.
[[nodiscard]] std::unique_ptr<ModbusClient> makeSerialClient(SerialSettings settings,
                                                             std::unique_ptr<ByteLink> line);
[[nodiscard]] std::unique_ptr<ModbusClient> makeTcpClient(TcpSettings settings,
                                                          std::unique_ptr<ByteLink> stream);

}  // namespace nivo::modbus
