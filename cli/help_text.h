#pragma once
// The --help texts: the program's, and each command's. The manual page says the same; a test
// holds the two together. Pure.
#include <string>

#include "cli/options.h"

namespace nivo::cli {

// CommandKind::None: the program's help.
[[nodiscard]] std::string helpText(CommandKind command);

}  // namespace nivo::cli
