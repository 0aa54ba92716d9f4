#pragma once
// The exit statuses of nivo-cli and how outcomes map onto them. Pure.
#include <QString>
#include <algorithm>

#include "core/commands/result_rules.h"
#include "core/link/register_reads.h"

namespace nivo::cli {

enum class ExitStatus : int {
    Success = 0,
    Failed = 1,         // the station answered with an error, or the outcome was a failure
    Usage = 2,          // bad usage or input; nothing was sent
    NoAnswer = 3,       // no connection, or no answer in time
    OutputLost = 4,     // standard output or error could not be written (full disk, closed file)
    Interrupted = 130,  // Ctrl+C: cancelled as the command dialog's Cancel does
    Terminated = 143,   // SIGTERM (a service stopped): the same orderly end as Ctrl+C
};

[[nodiscard]] constexpr int code(ExitStatus s) {
    return static_cast<int>(s);
}

// Of several stations or reads, the one to report: lost output outweighs no answer, which
// outweighs an error, which outweighs success.
[[nodiscard]] constexpr ExitStatus worse(ExitStatus a, ExitStatus b) {
    return code(a) >= code(b) ? a : b;
}

// A raised error: every kind means no believable answer came (a bad unit id or a bad setting is
// refused before the connection, with its own message).
[[nodiscard]] ExitStatus raisedStatus(modbus::ErrorKind kind);

// A read: answered, the station's exception, or no believable answer.
[[nodiscard]] inline ExitStatus readStatus(const ReadOutcome& read) {
    if (read.ok) return ExitStatus::Success;
    return read.raised ? raisedStatus(read.raised->kind) : ExitStatus::Failed;
}

// A command as its result view shows it. "Not Required" is the station's own good outcome of an
// auto-normalization (the cells already match); a view without an outcome ("Unknown") or a time-out
// means the station never answered in time.
[[nodiscard]] ExitStatus commandStatus(const ResultView& view, bool cancelled);

}  // namespace nivo::cli
