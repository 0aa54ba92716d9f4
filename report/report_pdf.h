#pragma once
// The report as a PDF a person files: A4, drawn with Qt's own PDF writer; a page or two for a
// usual report, more only for long notes or fields, whose every character flows on. The header
// with site, station, date and the overall verdict; the checks with coloured verdicts; the
// values; the irradiance chart; the communication figures; the commands sent; the notes; a line
// for the technician's signature, on a page with the notes' end; "Page N of M" in each footer.
// Thread: any (no widgets).
#include <QByteArray>
#include <QString>
#include <variant>

#include "core/report/report_data.h"

namespace nivo {

// The PDF's bytes, or why none could be made.
[[nodiscard]] std::variant<QByteArray, QString> reportPdf(const report::Report& r);

}  // namespace nivo
