#pragma once
// `nivo-cli soiling FILE...`: the soiling summary of recordings, without a station. Every word
// after it is its own: the files and its options.
// Exit: 0; 2 for bad usage, a file that cannot be read or is not a recording (named); 3 when no
// day is valid (the summary is still written); 130 on Ctrl+C.
// Thread: the main thread.
#include <string>
#include "cli/exit_status.h"
#include "cli/option_rows.h"
#include "cli/options.h"

namespace nivo::cli {

class Interrupt;
class Output;

// soiling's own options, the rows of its command (the words after it are all its own).
[[nodiscard]] OptionRows soilingOptionRows();

[[nodiscard]] ExitStatus runSoiling(const Invocation& inv, Output& out, const Interrupt& interrupt);

// Its own part of --help: usage, what it does, its options.
[[nodiscard]] std::string soilingHelp();

}  // namespace nivo::cli
