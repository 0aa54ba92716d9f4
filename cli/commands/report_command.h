#pragma once
// `nivo-cli report`: the commissioning check run against one station, its report written as
// FILE.json and FILE.html, and the checks to standard output.
// Thread: the main thread.
#include <QString>
#include <string>

#include "cli/exit_status.h"
#include "cli/options.h"

namespace nivo::cli {

class Interrupt;
class Output;

struct ReportFiles {
    QString json;
    QString html;
};

// `--out s7` and `--out s7.json` (or `.html`) both name s7.json and s7.html: a technician who
// types the extension means that file, not s7.json.json.
[[nodiscard]] ReportFiles reportFilesFor(const std::string& out);

[[nodiscard]] ExitStatus runReport(const Invocation& inv, Output& out, const Interrupt& interrupt);

// Its own part of --help: usage, what it does, its options.
[[nodiscard]] std::string reportHelp();

}  // namespace nivo::cli
