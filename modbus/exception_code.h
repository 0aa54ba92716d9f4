#pragma once
// The exception codes a Modbus server answers with, and their names. A station may send a code
// outside the list; it keeps its number and is named "unknown exception". Plain constant data.
#include <cstdint>
#include <string>
#include <string_view>

namespace nivo::modbus {

enum class ExceptionCode : uint8_t {
    IllegalFunction = 1,
    IllegalDataAddress = 2,
    IllegalDataValue = 3,
    ServerDeviceFailure = 4,
    Acknowledge = 5,
    ServerBusy = 6,
    MemoryParityError = 8,
    GatewayPathUnavailable = 10,
    GatewayTargetFailedToRespond = 11,
};

[[nodiscard]] constexpr uint8_t codeNumber(ExceptionCode code) {
    return static_cast<uint8_t>(code);
}

// "server busy" for 6; "unknown exception" for codes Modbus does not name.
[[nodiscard]] constexpr std::string_view exceptionName(ExceptionCode code) {
    switch (code) {
        case ExceptionCode::IllegalFunction:
            return "illegal function";
        case ExceptionCode::IllegalDataAddress:
            return "illegal data address";
        case ExceptionCode::IllegalDataValue:
            return "illegal data value";
        case ExceptionCode::ServerDeviceFailure:
            return "server device failure";
        case ExceptionCode::Acknowledge:
            return "acknowledge";
        case ExceptionCode::ServerBusy:
            return "server busy";
        case ExceptionCode::MemoryParityError:
            return "memory parity error";
        case ExceptionCode::GatewayPathUnavailable:
            return "gateway path unavailable";
        case ExceptionCode::GatewayTargetFailedToRespond:
            return "gateway target failed to respond";
    }
    return "unknown exception";
}

// "exception 6: server busy".
[[nodiscard]] inline std::string exceptionText(ExceptionCode code) {
    return "exception " + std::to_string(codeNumber(code)) + ": " +
           std::string(exceptionName(code));
}

}  // namespace nivo::modbus
