#pragma once
// nivo-cli's commands, one row each: the word, its options struct and options, its checks, its
// line in the program's help and its own help, and what runs it. The parser, the checks, the
// help texts and main() all read this table; a new command is one row here (and its run).
// Thread: the table is constant data; run() on the main thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/exit_status.h"
#include "cli/option_rows.h"
#include "cli/options.h"

namespace nivo::cli {

class Interrupt;
class Output;

using CheckCommand = std::function<std::optional<UsageError>(const Invocation&)>;
using RunCommand = std::function<ExitStatus(const Invocation&, Output&, const Interrupt&)>;

struct CommandRow {
    CommandKind kind = CommandKind::None;
    std::string_view word{};
    CommandOptions blank{};  // the command's options struct, with its defaults
    OptionRows options{};    // its own options; the connection's go with every command
    // Several stations at once (--tcp more than once, --hosts, several --unit on a line).
    bool fleet = false;
    // Reads no station: no connection goes with it (a station named is refused by `check`).
    bool station = true;
    // The words after it are all its own (files and its options, no connection option), checked
    // after --help; `unknownOption` says what an option it does not know is.
    bool ownsWords = false;
    std::string_view unknownOption{};
    CheckCommand check{};  // after the connection's checks; its words, options that go together
    // The program's help: the synopsis ("norm clean|soiled VALUE") and what it does.
    std::string_view synopsis{};
    std::string_view summary{};
    std::function<std::string()> help{};  // its own help, before the connection's and exit statuses
    RunCommand run{};
};

[[nodiscard]] const std::vector<CommandRow>& commandTable();
// The row of a kind; None has none.
[[nodiscard]] const CommandRow* commandRow(CommandKind kind);

// The options of the connection, before the command word (and after it, but for a command that
// owns its words). `fleetOnly`: the option names several stations.
struct ConnectionOption {
    OptionRow row;
    bool fleetOnly = false;
};
[[nodiscard]] const std::vector<ConnectionOption>& connectionOptions();

}  // namespace nivo::cli
