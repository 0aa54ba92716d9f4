#pragma once
// The report as a PDF a person files: A4, a page or two, drawn with Qt's own PDF writer. The
// header with site, station, date and the overall verdict; the checks with coloured verdicts;
// the values; the irradiance chart; the communication figures; the commands sent; the notes;
// a line for the technician's signature.
// Thread: any (no widgets).
#include <QByteArray>
#include <QString>
#include <variant>

#include "core/report/report_data.h"

namespace nivo {

// The PDF's bytes, or why none could be made.
[[nodiscard]] std::variant<QByteArray, QString> reportPdf(const report::Report& r);

}  // namespace nivo
