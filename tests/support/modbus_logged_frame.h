#pragma once
// The frame behind one line of the simulator's request log, rebuilt byte for byte as a client
// sends it: RTU with its CRC, TCP with its MBAP header and the transaction id the station saw.
#include <cstdint>
#include <variant>

#include "modbus/frame_codec.h"
#include "sim/types.h"

namespace nivo::test {

inline modbus::Bytes loggedFrame(const sim::RequestRecord& rec, bool rtu) {
    const auto start = static_cast<uint16_t>(rec.address);
    const auto req = rec.function == modbus::kFnReadHoldingRegisters
                         ? modbus::encodeRequest(modbus::readHoldingRegisters(
                               start, static_cast<uint16_t>(rec.count)))
                         : modbus::encodeRequest(modbus::writeMultipleRegisters(start, rec.words));
    const auto& pdu = std::get<modbus::EncodedRequest>(req).pdu;
    const auto unit = static_cast<uint8_t>(rec.unit);
    if (rtu) return modbus::rtuFrame(unit, pdu);
    // A TCP request the station logged without its id can't be rebuilt: an empty frame, which
    // matches nothing a client sent.
    if (!rec.transaction) return {};
    return modbus::tcpFrame(*rec.transaction, unit, pdu);
}

}  // namespace nivo::test
