#pragma once
// The frame behind one line of the simulator's request log, rebuilt byte for byte as a client
// sends it: RTU with its CRC, TCP with its MBAP header. The log keeps no transaction id, so a TCP
// frame takes the one from the frame it is compared with.
#include <cstdint>
#include <span>
#include <variant>

#include "modbus/frame_codec.h"
#include "sim/types.h"

namespace nivo::test {

inline modbus::Bytes loggedFrame(const sim::RequestRecord& rec, bool rtu,
                                 std::span<const uint8_t> sentTcpFrame = {}) {
    const auto start = static_cast<uint16_t>(rec.address);
    const auto req = rec.function == modbus::kFnReadHoldingRegisters
                         ? modbus::readHoldingRequest(start, static_cast<uint16_t>(rec.count))
                         : modbus::writeMultipleRequest(start, rec.words);
    const auto& pdu = std::get<modbus::Request>(req).pdu;
    const auto unit = static_cast<uint8_t>(rec.unit);
    if (rtu) return modbus::rtuFrame(unit, pdu);
    const auto tid = sentTcpFrame.size() < 2
                         ? uint16_t{0}
                         : static_cast<uint16_t>((sentTcpFrame[0] << 8) | sentTcpFrame[1]);
    return modbus::tcpFrame(tid, unit, pdu);
}

}  // namespace nivo::test
