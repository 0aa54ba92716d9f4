#pragma once
// The station's commands from the shell: the same command words, input checks, worker, retry
// loop and result texts as the command dialog, with Ctrl+C as its Cancel.
// Thread: the main thread; the command's worker runs on its own thread, as in the program.
#include <istream>
#include <string>

#include "cli/exit_status.h"
#include "cli/options.h"

namespace nivo::cli {

class Interrupt;
class Output;

// mode, night-sleep, auto-normalize, norm and config. `answers` gives config's confirmation.
[[nodiscard]] ExitStatus runStationCommand(const Invocation& inv, Output& out,
                                           const Interrupt& interrupt, std::istream& answers);

// scan: the first slave ID that answers, or every one with --all.
[[nodiscard]] ExitStatus runScan(const Invocation& inv, Output& out, const Interrupt& interrupt);

// Their own parts of --help: usage, what they do, their options.
[[nodiscard]] std::string modeHelp();
[[nodiscard]] std::string nightSleepHelp();
[[nodiscard]] std::string autoNormalizeHelp();
[[nodiscard]] std::string normHelp();
[[nodiscard]] std::string configHelp();
[[nodiscard]] std::string scanHelp();

}  // namespace nivo::cli
