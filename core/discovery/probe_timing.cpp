/*
 * Works out probe durations from byte counts: the actual request is encoded, its frame and
 * expected reply are measured, and the sizes become seconds at a probe's baud rate. floorOf adds
 * up the results for a list of probes.
 */
#include "core/discovery/probe_timing.h"

#include <variant>

#include "core/link/scan_worker.h"
#include "modbus/frame_codec.h"

namespace nivo::discovery {
namespace {

// The probe is the scan's read: one register at address 0.
modbus::EncodedRequest probeRequest() {
    return std::get<modbus::EncodedRequest>(modbus::encodeRequest(
        modbus::readHoldingRegisters(scan::kProbeRegister, scan::kProbeCount)));
}

Seconds onWire(double characters, int baud) {
    // At 9600 baud a character takes 11 / 9600 s, about 1.15 ms, and 3.5 of them about 4 ms.
    return Seconds(characters * kBitsPerChar / baud);
}

}  // namespace

ProbeTiming probeTiming(int baud, Seconds allowance) {
    // The sizes don't depend on the baud rate, so they are computed on the first call and kept.
    static const modbus::EncodedRequest request = probeRequest();
    static const size_t requestBytes =
        modbus::rtuFrame(station::kDefaultSlaveId, request.pdu).size();
    return ProbeTiming{onWire(static_cast<double>(requestBytes), baud),
                       onWire(static_cast<double>(modbus::rtuReplySize(request)), baud),
                       onWire(kSilenceChars, baud), allowance};
}

Seconds floorOf(std::span<const Probe> probes, Seconds allowance) {
    Seconds sum{0};
    for (const Probe& p : probes)
        sum += probeTiming(p.line.baud, allowance).floor();
    return sum;
}

}  // namespace nivo::discovery
