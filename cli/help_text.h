#pragma once
// The --help texts: the program's (its list of commands made from the command table), and each
// command's: the part the command's row gives, then the connection and the exit statuses. The
// manual page says the same; a test holds the two together. Pure.
#include <string>
#include <string_view>

#include "cli/options.h"

namespace nivo::cli {

// CommandKind::None: the program's help.
[[nodiscard]] std::string helpText(CommandKind command);

// One entry of a help's list, "  --format F           text...": the text from the entry column,
// wrapped to the help's width.
[[nodiscard]] std::string helpEntry(std::string_view name, std::string_view text);

}  // namespace nivo::cli
