#pragma once
// The report as JSON: the same data as the printed forms, numbers as JSON numbers, with a
// `schema` version (report_data.h) a reader checks before anything else. UTF-8, indented.
// Pure.
#include <QByteArray>

#include "core/report/report_data.h"

namespace nivo::report {

[[nodiscard]] QByteArray reportJson(const Report& r);

}  // namespace nivo::report
