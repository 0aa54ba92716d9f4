#pragma once
// `nivo-cli soiling FILE...`: the soiling summary of recordings, without a station. It takes its
// own options after the word, so the rest of the command line knows nothing of them.
// Exit: 0; 2 for bad usage, a file that cannot be read or is not a recording (named); 3 when no
// day is valid (the summary is still written); 130 on Ctrl+C.
// Thread: the main thread.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/exit_status.h"
#include "cli/options.h"
#include "core/soiling/soiling_settings.h"

namespace nivo::cli {

class Interrupt;
class Output;

struct SoilingOptions {
    std::vector<std::string> files;
    soiling::Settings settings;
    OutputFormat format = OutputFormat::Table;
};

// The words after `soiling`: files and the command's own options.
[[nodiscard]] std::variant<SoilingOptions, UsageError> parseSoilingOptions(
    const std::vector<std::string>& words);

// The checks of a `soiling` command line: no station, its own options well formed.
[[nodiscard]] std::optional<UsageError> checkSoilingInvocation(const Invocation& inv);

[[nodiscard]] ExitStatus runSoiling(const Invocation& inv, Output& out, const Interrupt& interrupt);

}  // namespace nivo::cli
