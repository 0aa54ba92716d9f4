#pragma once
// Outcomes of one Modbus request. Plain data, no threads of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "modbus/exception_code.h"

namespace nivo::modbus {

// What went wrong with a request that got no believable answer. Code decides by the kind, never
// by the message; each kind belongs to one of the classes that log lines name (kindName).
enum class ErrorKind : uint8_t {
    NoReply,          // nothing came back within the time-out                    (TimeoutError)
    Timeout,          // another deadline passed: connecting, sending, a busy line (TimeoutError)
    CutShort,         // a reply that stopped part-way                            (FramingError)
    CrcMismatch,      // an RTU frame whose checksum is wrong                     (FramingError)
    Framing,          // any other reply that fails its checks                    (FramingError)
    Connection,       // no connection, or it was lost                         (ConnectionError)
    InvalidUnitId,    // a unit id outside 1..255, refused before any traffic    (InvalidUnitId)
    InvalidArgument,  // settings or a request refused before any traffic     (InvalidArgument)
    InvalidSlaveId,   // the slave ID text is not a whole number                 (InvalidSlaveId)
};

// The class of fault as log lines show it: "TimeoutError", "FramingError", "ConnectionError"...
[[nodiscard]] constexpr std::string_view kindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NoReply:
        case ErrorKind::Timeout:
            return "TimeoutError";
        case ErrorKind::CutShort:
        case ErrorKind::CrcMismatch:
        case ErrorKind::Framing:
            return "FramingError";
        case ErrorKind::Connection:
            return "ConnectionError";
        case ErrorKind::InvalidUnitId:
            return "InvalidUnitId";
        case ErrorKind::InvalidArgument:
            return "InvalidArgument";
        case ErrorKind::InvalidSlaveId:
            return "InvalidSlaveId";
    }
    return "Error";
}

// A request that got no believable answer: time-out, dropped link, bad frame, bad unit id.
struct Error {
    ErrorKind kind = ErrorKind::Connection;
    std::string message;
    // The errno of the system call that failed, where one did (opening a port: EACCES, EBUSY);
    // 0 otherwise. Lets a caller explain the fault without reading the message.
    int systemError = 0;
};

// "TimeoutError: no reply within 0.5 s", as log lines and messages show a raised error.
[[nodiscard]] inline std::string errorText(const Error& e) {
    return std::string(kindName(e.kind)) + ": " + e.message;
}

// The station answered: either with data (words for a read, nothing for a write acknowledgement)
// or with an exception response, whose code is kept.
struct Response {
    std::vector<uint16_t> registers;
    std::optional<ExceptionCode> exceptionCode;

    [[nodiscard]] bool isError() const { return exceptionCode.has_value(); }
};

// Exactly one of: an answer, an error response (both a Response) or a raised Error.
class RequestResult {
public:
    RequestResult(Response r) : v_(std::move(r)) {}  // NOLINT(google-explicit-constructor)
    RequestResult(Error e) : v_(std::move(e)) {}     // NOLINT(google-explicit-constructor)

    [[nodiscard]] bool raised() const { return std::holds_alternative<Error>(v_); }
    [[nodiscard]] bool answered() const { return !raised() && !response().isError(); }
    [[nodiscard]] bool errorResponse() const { return !raised() && response().isError(); }
    [[nodiscard]] const Response& response() const { return std::get<Response>(v_); }
    [[nodiscard]] const Error& error() const { return std::get<Error>(v_); }

private:
    std::variant<Response, Error> v_;
};

}  // namespace nivo::modbus
