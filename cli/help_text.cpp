#include "cli/help_text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cli/command_table.h"
#include "cli/commands/reading_format.h"
#include "core/concat.h"

namespace nivo::cli {
namespace {

// The help's lines: at most 80 characters, an entry's text from column 23, its name two in.
constexpr size_t kHelpWidth = 80;
constexpr size_t kTextColumn = 23;
constexpr size_t kNameIndent = 2;
constexpr size_t kLeastGap = 2;
constexpr size_t kUnwrapped = SIZE_MAX;

const char* const kConnection = R"(Connection:
  --tcp HOST[:PORT][/UNIT]
                       a station over Modbus TCP (port 502 unless given; IPv6 as
                       [ADDR]:PORT); /UNIT: a station behind a gateway, its slave ID
  --timeout S          TCP time-out in whole seconds, 1 to 3600 (default 3)
  --serial DEVICE      a station over Modbus RTU on a serial device
  --baud N             serial baud rate (default 19200)
  --frame F            serial frame, 8-N-1 or 8-E-1 (default 8-E-1)
  --unit N             slave ID, 1 to 255 (default 42); read and fw take it several
                       times with --serial, for the stations on one bus
  --verbose            also write the program's log lines to standard error
  -h, --help           this help; COMMAND --help for a command's
)";

const char* const kExitStatus = R"(Exit status:
  0    success
  1    the station answered with an error, or a failed outcome
  2    bad usage or input
  3    no connection or no answer; with --mqtt also: the broker refused the login
       or its certificate; soiling: no day is valid
  4    output lost: standard output or error could not be written (a full
       disk, a closed file), and the program stops at once and says why; or
       report's files could not be written; with --mqtt also: a reading never
       reached the broker (dropped while it was away, refused by the client, or
       still waiting at the end)
  130  interrupted by Ctrl+C (cancelled as the command dialog's Cancel does; a
       read under way ends at once; a second Ctrl+C, or one at a question,
       leaves at once)
  143  SIGTERM (systemctl stop, docker stop, timeout): the same orderly end as
       Ctrl+C
)";

const char* const kProgramTop = R"(Usage: nivo-cli [CONNECTION] COMMAND [OPTIONS]
       nivo-cli --tcp HOST --tcp HOST... | --hosts FILE read|fw [--jobs N] [--format F]
       nivo-cli [CONNECTION] | --hosts FILE read --mqtt HOST[:PORT] [--every S]
                [--count N]
       nivo-cli soiling FILE... [--longitude DEG] [--format F] ...

The NIVO station's commands from a shell, with the program's time-outs, retries,
input checks and texts. Data goes to standard output, messages to standard error.

Commands:
)";

const char* const kProgramBottom = R"(
Several stations at once: --tcp more than once, or --hosts FILE (one station a
line), for read and fw. --format F writes )";

// After the formats fw writes, and read's others.
const char* const kProgramEnd = R"(;
--every S reads again every S seconds. COMMAND --help tells each command's
options.

)";

std::string entry(std::string_view name, std::string_view text, size_t width) {
    std::string out;
    std::string line = std::string(kNameIndent, ' ') + std::string(name);
    // A name too long for its column stands on a line of its own.
    if (line.size() + kLeastGap > kTextColumn) {
        out = line + "\n";
        line.clear();
    }
    line.resize(kTextColumn, ' ');
    bool bare = true;  // no word on the line yet
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, space - at);
        at = space + 1;
        if (!bare && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = std::string(kTextColumn, ' ');
            bare = true;
        }
        line += concat(bare ? "" : " ", word);
        bare = false;
    }
    return out + line + "\n";
}

}  // namespace

std::string helpEntry(std::string_view name, std::string_view text) {
    return entry(name, text, kHelpWidth);
}

std::string helpText(CommandKind command) {
    const CommandRow* row = commandRow(command);
    if (!row) {
        std::string out = kProgramTop;
        for (const CommandRow& r : commandTable())
            out += entry(r.synopsis, r.summary, kUnwrapped);  // one line each
        std::vector<std::string> readOnly;
        for (const ReadingFormat& f : readingFormats()) {
            if (!f.firmware) readOnly.emplace_back(f.name);
        }
        out += kProgramBottom + readingFormatNames(true);
        if (!readOnly.empty()) out += " (read also " + orList(readOnly) + ")";
        return out + kProgramEnd + kConnection + "\n" + kExitStatus;
    }
    // A command that reads no station has no connection to tell of.
    if (!row->station) return row->help() + kExitStatus;
    return row->help() + kConnection + "\n" + kExitStatus;
}

}  // namespace nivo::cli
