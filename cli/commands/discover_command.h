#pragma once
// discover: the station search on a serial line, as the Find Station window runs it, with Ctrl+C
// as its Cancel.
// Thread: the main thread; the search runs there.
#include <string>
#include "cli/exit_status.h"
#include "cli/options.h"

namespace nivo::cli {

class Interrupt;
class Output;

// "Found station {id} at {baud} baud, {frame}" on standard output; otherwise what was tried, on
// standard error, with NoAnswer (Interrupted after Ctrl+C). The --baud, --frame and --unit of the
// connection (or their defaults) are tried first.
[[nodiscard]] ExitStatus runDiscover(const Invocation& inv, Output& out,
                                     const Interrupt& interrupt);

// Its own part of --help: usage, what it does, its options.
[[nodiscard]] std::string discoverHelp();

}  // namespace nivo::cli
