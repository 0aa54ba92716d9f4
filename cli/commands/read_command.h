#pragma once
// `read` and `fw`: the measurement block or the firmware register, from one station (a read
// repeated at the continuous-reading cadence with --every) or from a fleet at once.
// Thread: the main thread; a fleet's stations are read on a bounded pool.
#include <optional>
#include <string>

#include "cli/exit_status.h"
#include "cli/options.h"
#include "core/readings/reading_csv.h"

namespace nivo::cli {

class Interrupt;
class Output;

[[nodiscard]] ExitStatus runRead(const Invocation& inv, Output& out, const Interrupt& interrupt);
[[nodiscard]] ExitStatus runFirmware(const Invocation& inv, Output& out,
                                     const Interrupt& interrupt);

// Why a read gave nothing: the raised error's kind and message, or the station's exception.
[[nodiscard]] std::string failureText(const ReadOutcome& read);

// One read of the measurement block: the record of a good read, or the status and the reason of
// a failed one.
struct MeasurementResult {
    ExitStatus status = ExitStatus::Success;
    std::optional<ReadingRecord> record;  // set on success
    std::string failure;                  // set otherwise
};
[[nodiscard]] MeasurementResult readMeasurementRecord(DeviceReader& reader);

// Their own parts of --help: usage, what they do, their options.
[[nodiscard]] std::string readHelp();
[[nodiscard]] std::string firmwareHelp();

}  // namespace nivo::cli
