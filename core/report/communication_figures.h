#pragma once
// How the link behaved during a run, from the traffic capture's records of it: requests,
// answered, failed, retries, every failed try by kind, and the round trips of the answered tries.
// Pure.
#include <span>
#include <string>

#include "core/report/report_data.h"
#include "core/traffic/traffic_buffer.h"

namespace nivo::report {

[[nodiscard]] CommunicationFigures communicationFigures(std::span<const TrafficRecordPtr> records);

// The key and label a failed try is counted under: "no_reply" / "no reply", "crc_mismatch" /
// "CRC mismatch", "exception_6" / "exception 6: server busy".
[[nodiscard]] FaultCount faultKindOf(const TrafficRecord& failedTry);

// The failed tries of one kind of raised error.
[[nodiscard]] int faultTries(const CommunicationFigures& figures, modbus::ErrorKind kind);

}  // namespace nivo::report
