#pragma once
// One request PDU in, one reply PDU out: the protocol checks (function code, count, address
// range), the exceptions a test asked for, then the register bank. Pure apart from the bank.
#include <chrono>
#include <cstdint>
#include <map>

#include "sim/pdu.h"
#include "sim/register_bank.h"

namespace nivo::sim {

struct HandledRequest {
    Bytes pdu;
    bool exception = false;
};

// `forcedExceptions` maps a register to the exception code every request touching it gets.
[[nodiscard]] HandledRequest handleRequest(
    RegisterBank& bank, const std::map<uint16_t, ExceptionCode>& forcedExceptions,
    const ParsedRequest& req, RegisterBank::Clock::time_point now);

}  // namespace nivo::sim
