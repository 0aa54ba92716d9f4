#include "sim/request_handler.h"

#include <variant>

namespace nivo::sim {
namespace {

HandledRequest exception(int function, uint8_t code) {
    return {exceptionPdu(static_cast<uint8_t>(function), code), true};
}

std::optional<uint8_t> forcedException(const std::map<uint16_t, uint8_t>& forced, int address,
                                       int count) {
    const auto first = forced.lower_bound(static_cast<uint16_t>(address));
    if (first == forced.end() || first->first >= address + count) return std::nullopt;
    return first->second;
}

}  // namespace

HandledRequest handleRequest(RegisterBank& bank,
                             const std::map<uint16_t, uint8_t>& forcedExceptions,
                             const ParsedRequest& req, RegisterBank::Clock::time_point now) {
    const bool isRead = req.function == modbus::kFnReadHoldingRegisters;
    const bool isWrite = req.function == modbus::kFnWriteMultipleRegisters;
    if (!isRead && !isWrite) return exception(req.function, kExIllegalFunction);
    if (!req.complete) return exception(req.function, kExIllegalValue);

    const int maxCount = isRead ? modbus::kMaxReadCount : modbus::kMaxWriteCount;
    if (req.count < 1 || req.count > maxCount) return exception(req.function, kExIllegalValue);
    if (req.address + req.count > RegisterBank::kSize) {
        return exception(req.function, kExIllegalAddress);
    }
    if (const auto code = forcedException(forcedExceptions, req.address, req.count)) {
        return exception(req.function, *code);
    }

    const auto address = static_cast<uint16_t>(req.address);
    const auto count = static_cast<uint16_t>(req.count);
    if (isRead) {
        const auto result = bank.read(address, count, now);
        if (const auto* code = std::get_if<uint8_t>(&result)) {
            return exception(req.function, *code);
        }
        return {readReplyPdu(std::get<std::vector<uint16_t>>(result)), false};
    }
    if (const auto code = bank.write(address, req.words, now)) {
        return exception(req.function, *code);
    }
    return {writeReplyPdu(address, count), false};
}

}  // namespace nivo::sim
