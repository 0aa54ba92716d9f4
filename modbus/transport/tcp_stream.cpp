/*
 * Resolves the host, tries its addresses in turn, and then passes reads and writes to the socket
 * functions with the caller's deadline and the stream's wake signal. writeAll and readSome need an
 * open that succeeded, because they dereference the socket's state; close may be repeated.
 */
#include "modbus/transport/tcp_stream.h"

#include <cerrno>

#include "modbus/error_text.h"
#include "modbus/transport/host_resolver.h"

namespace nivo::modbus {
namespace {

constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

std::string connectFailure(int err, const std::string& where) {
    switch (err) {
        case ECONNREFUSED:
            return "connection refused by " + where;
        case ETIMEDOUT:
            return "no connection to " + where + " in time";
        default:
            return "cannot connect to " + where + ": " + errnoText(err);
    }
}

}  // namespace

TcpStream::~TcpStream() {
    close();
}

std::optional<Error> TcpStream::open(Clock::time_point deadline) {
    // Closing first means that a failed open leaves the stream closed, not on its old connection.
    close();
    const std::string& host = host_;
    const int port = port_;
    if (port < kMinPort || port > kMaxPort) {
        return Error{ErrorKind::InvalidArgument,
                     "port " + std::to_string(port) + " is outside 1..65535"};
    }
    auto resolved = resolver_.resolve(host, port, deadline);
    // An error must return here, since std::get below throws when the variant holds no endpoints.
    if (auto* e = std::get_if<Error>(&resolved)) return std::move(*e);

    const std::string where = hostPortText(host, port);
    int lastErr = 0;
    for (const Endpoint& e : std::get<std::vector<Endpoint>>(resolved)) {
        Connected c = connectTo(e, deadline, wake_.get());
        if (c.socket.valid()) {
            socket_ = std::move(c.socket);
            return std::nullopt;
        }
        // Only the last failure is reported: if the first address refuses and the second is
        // unreachable, the message names the second cause.
        lastErr = c.error;
        if (lastErr == ETIMEDOUT) break;  // the deadline is shared by all addresses
    }
    // ETIMEDOUT becomes Timeout; other errors, such as ECONNREFUSED, become Connection.
    return Error{lastErr == ETIMEDOUT ? ErrorKind::Timeout : ErrorKind::Connection,
                 connectFailure(lastErr, where)};
}

void TcpStream::close() {
    socket_.close();
}

IoOutcome TcpStream::writeAll(std::span<const uint8_t> bytes, Clock::time_point deadline) {
    return sendAll(socket_, bytes, deadline, wake_.get());
}

IoOutcome TcpStream::readSome(std::vector<uint8_t>& out, size_t max, Clock::time_point deadline) {
    return receiveSome(socket_, out, max, deadline, wake_.get());
}

}  // namespace nivo::modbus
