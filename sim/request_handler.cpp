/*
 * Turns a parsed request into a reply PDU by a chain of checks, where the first that fails decides
 * the exception code. The order is function, completeness, count, address range, forced
 * exceptions, then the bank's own verdict. Later steps rely on earlier ones: the bank's read and
 * write index its arrays without a bounds check.
 */
#include "sim/request_handler.h"

#include <algorithm>
#include <array>
#include <variant>

namespace nivo::sim {
namespace {

// The station keeps holding registers only, and serves the functions that read and write them;
// any other function of the table is answered with exception 1, as a station answers it.
constexpr std::array<uint8_t, 2> kServedFunctions{modbus::kFnReadHoldingRegisters,
                                                  modbus::kFnWriteMultipleRegisters};

HandledRequest exception(int function, ExceptionCode code) {
    return {exceptionPdu(static_cast<uint8_t>(function), code), true};
}

std::optional<ExceptionCode> forcedException(const std::map<uint16_t, ExceptionCode>& forced,
                                             int address, int count) {
    // The map is sorted, so this finds the lowest forced register at or after address. For address
    // 8 and count 4, an entry at 11 matches and one at 12 does not; of several matches the lowest
    // decides.
    const auto first = forced.lower_bound(static_cast<uint16_t>(address));
    if (first == forced.end() || first->first >= address + count) return std::nullopt;
    return first->second;
}

}  // namespace

HandledRequest handleRequest(RegisterBank& bank,
                             const std::map<uint16_t, ExceptionCode>& forcedExceptions,
                             const ParsedRequest& req, RegisterBank::Clock::time_point now) {
    const bool served = std::find(kServedFunctions.begin(), kServedFunctions.end(), req.function) !=
                        kServedFunctions.end();
    const modbus::ModbusFunction* f =
        served ? modbus::modbusFunction(static_cast<uint8_t>(req.function)) : nullptr;
    if (f == nullptr) return exception(req.function, ExceptionCode::IllegalFunction);
    if (!req.complete) return exception(req.function, ExceptionCode::IllegalDataValue);

    if (req.count < 1 || req.count > f->maxCount)
        return exception(req.function, ExceptionCode::IllegalDataValue);
    // Address 98 with count 2 ends at 100 and passes; 99 with 2 is refused.
    if (req.address + req.count > RegisterBank::kSize) {
        return exception(req.function, ExceptionCode::IllegalDataAddress);
    }
    // Runs before the bank is touched, so a forced exception stores nothing, runs no command,
    // counts no read and keeps a pending manual-normalization permission.
    if (const auto code = forcedException(forcedExceptions, req.address, req.count)) {
        return exception(req.function, *code);
    }

    const auto address = static_cast<uint16_t>(req.address);
    const auto count = static_cast<uint16_t>(req.count);
    switch (f->access) {
        case modbus::RegisterAccess::Read: {
            const auto result = bank.read(address, count, now);
            if (const auto* code = std::get_if<ExceptionCode>(&result)) {
                return exception(req.function, *code);
            }
            return {readReplyPdu(f->code, std::get<std::vector<uint16_t>>(result)), false};
        }
        case modbus::RegisterAccess::Write:
            if (const auto code = bank.write(address, req.words, now)) {
                return exception(req.function, *code);
            }
            return {writeReplyPdu(f->code, address, count), false};
    }
    return exception(req.function, ExceptionCode::IllegalFunction);
}

}  // namespace nivo::sim
