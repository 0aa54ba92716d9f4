#pragma once
// Outcomes of one Modbus request. Plain data, no threads of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nivo::modbus {

// A request that got no believable answer: time-out, dropped link, bad frame, bad unit id.
// `kind` names the class of fault ("TimeoutError", "ConnectionError", ...) and shows up in log
// lines next to `message`.
struct Error {
    std::string kind;
    std::string message;
    // The errno of the system call that failed, where one did (opening a port: EACCES, EBUSY);
    // 0 otherwise. Lets a caller explain the fault without reading the message.
    int systemError = 0;
};

// Kind names used by the client. Kept in one place so log lines stay consistent.
namespace kind {
inline constexpr const char* kTimeout = "TimeoutError";
inline constexpr const char* kConnection = "ConnectionError";
inline constexpr const char* kInvalidUnitId = "InvalidUnitId";
inline constexpr const char* kFraming = "FramingError";
inline constexpr const char* kInvalidArgument = "InvalidArgument";
inline constexpr const char* kInvalidSlaveId = "InvalidSlaveId";
}  // namespace kind

// The station answered: either with data (words for a read, nothing for a write acknowledgement)
// or with an exception response, whose code is kept.
struct Response {
    std::vector<uint16_t> registers;
    std::optional<uint8_t> exceptionCode;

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
