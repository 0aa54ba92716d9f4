#pragma once
// A run's record and what the program knows around it (the technician's fields, the connection,
// the commands sent since start-up) turned into a report with its checks and verdict. Pure.
#include <string>
#include <vector>

#include "core/link/link_settings.h"
#include "core/report/check_run.h"
#include "core/report/report_data.h"
#include "core/traffic/command_history.h"

namespace nivo::report {

struct ReportContext {
    ReportFields fields;
    ClientSettings connection;
    std::string slaveId;
    std::string programVersion;
    std::vector<CommandRunRecord> commands;  // oldest first
    size_t commandsDropped = 0;
};

[[nodiscard]] Report buildReport(const RunRecord& run, ReportContext context);

[[nodiscard]] ConnectionSummary connectionSummary(const ClientSettings& settings,
                                                  const std::string& slaveId);
[[nodiscard]] CommandEntry commandEntry(const CommandRunRecord& run);

}  // namespace nivo::report
