#pragma once
// `nivo-cli report`: the commissioning check run against one station, its report written as
// FILE.json and FILE.html, and the checks to standard output.
// Thread: the main thread.
#include "cli/exit_status.h"
#include "cli/options.h"

namespace nivo::cli {

class Interrupt;
class Output;

[[nodiscard]] ExitStatus runReport(const Invocation& inv, Output& out, const Interrupt& interrupt);

}  // namespace nivo::cli
