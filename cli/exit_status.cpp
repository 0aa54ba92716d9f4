#include "cli/exit_status.h"

#include "station/register_map.h"

namespace nivo::cli {

ExitStatus raisedStatus(modbus::ErrorKind kind) {
    switch (kind) {
        case modbus::ErrorKind::NoReply:
        case modbus::ErrorKind::Timeout:
        case modbus::ErrorKind::CutShort:
        case modbus::ErrorKind::CrcMismatch:
        case modbus::ErrorKind::Framing:
        case modbus::ErrorKind::Connection:
        case modbus::ErrorKind::InvalidUnitId:
        case modbus::ErrorKind::InvalidArgument:
        case modbus::ErrorKind::InvalidSlaveId:
            return ExitStatus::NoAnswer;
    }
    return ExitStatus::NoAnswer;
}

ExitStatus commandStatus(const ResultView& view, bool cancelled) {
    if (cancelled) return ExitStatus::Interrupted;
    if (view.success) return ExitStatus::Success;
    const auto notRequired = station::autoNormOutcome(station::kAutoNormNotRequired).title;
    if (view.title == QString::fromUtf8(notRequired.data(), static_cast<int>(notRequired.size()))) {
        return ExitStatus::Success;
    }
    if (view.title == kTitleTimeout || view.title == kTitleUnknown) return ExitStatus::NoAnswer;
    return ExitStatus::Failed;
}

}  // namespace nivo::cli
