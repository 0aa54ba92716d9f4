/*
 * Prints a report as an A4 PDF in memory and returns its bytes, or an error text when the buffer
 * or the painter does not start. The layout runs twice, and only the page count passes from the
 * first run to the second. In each run the sections are laid in printing order on one PageFlow,
 * whose cursor moves down as they take room. Sections that draw for themselves take a rectangle
 * from the flow first and paint inside it; the others hand it their texts and tables.
 */
#include "report/report_pdf.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "core/report/checks.h"
#include "core/report/irradiance_chart.h"
#include "core/report/report_texts.h"
#include "report/chart_painter.h"
#include "report/page_flow.h"
#include "report/qt_text.h"

namespace nivo {
namespace {

constexpr int kPdfDpi = 300;
constexpr double kMarginMm = 15;
constexpr double kTitlePt = 18;
constexpr double kBannerPt = 11;
constexpr double kNotePt = 7.5;
constexpr double kChartHeightMm = 52;
constexpr double kBadgeWidthMm = 28;
constexpr double kSignatureRoomMm = 22;
constexpr double kSignatureLineShare = 0.55;
constexpr double kDateLineShare = 0.3;
constexpr double kLineWidthMm = 0.25;
constexpr double kBadgePt = 13;
constexpr double kAfterTitleMm = 2;
// The last lines of the notes that go on the signature's page.
constexpr int kNoteLinesWithSignature = 2;

const QColor kNoteColor{0x61, 0x61, 0x61};
const QColor kNotesFill{0xF5, 0xF5, 0xF5};

// Works on a copy, so the flow's body font keeps its size while titles, banner and notes share its
// family.
QFont withSize(QFont f, double pointSize, bool bold) {
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

void titleRow(PageFlow& flow, QPainter& p, const report::Report& r) {
    const QFont title = withSize(flow.bodyFont(), kTitlePt, true);
    // Measured for the painter's device, not the screen: at 300 dpi an 18 pt font has an em of 75
    // units, and the row must be as high as the text really prints.
    const double h = QFontMetricsF(title, p.device()).height();
    const QRectF row = flow.take(h);
    p.save();
    p.setFont(title);
    p.setPen(Qt::black);
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, qtText(report::kReportTitle));
    const report::VerdictColors colors = report::verdictColors(r.verdict);
    // The badge ends at the right margin and is as high as the title row; its 28 mm are about 331
    // units at 300 dpi.
    const QRectF badge(row.right() - flow.mm(kBadgeWidthMm), row.top(), flow.mm(kBadgeWidthMm),
                       row.height());
    p.fillRect(badge, qtColor(colors.fill));
    p.setPen(qtColor(colors.text));
    p.setFont(withSize(flow.bodyFont(), kBadgePt, true));
    p.drawText(badge, Qt::AlignCenter, qtText(report::verdictLabel(r.verdict)));
    p.restore();
    flow.gap(flow.mm(kAfterTitleMm));
}

void checks(PageFlow& flow, const report::Report& r) {
    flow.heading(QStringLiteral("Checks"));
    constexpr size_t kVerdictColumn = 1;
    // The style callback uses the table's row number as an index into r.checks, so checksTable
    // must keep one row for each check, in the same order. Other columns return nullopt and print
    // plain.
    flow.table(report::checksTable(r),
               [&r](size_t row, size_t column) -> std::optional<PageFlow::CellColors> {
                   if (column != kVerdictColumn) return std::nullopt;
                   const report::VerdictColors c = report::verdictColors(r.checks[row].verdict);
                   return PageFlow::CellColors{qtColor(c.fill), qtColor(c.text), true};
               });
}

void chart(PageFlow& flow, QPainter& p, const report::Report& r) {
    flow.heading(QStringLiteral("Irradiance during the run"));
    // The 52 mm, about 614 units, are taken as one block, so the chart is never cut by a page's
    // end.
    const QRectF area = flow.take(flow.mm(kChartHeightMm));
    p.save();
    p.setFont(flow.bodyFont());
    paintIrradianceChart(p, area, report::irradianceChart(r.reads));
    p.restore();
}

void commands(PageFlow& flow, const report::Report& r) {
    flow.heading(QStringLiteral("Commands sent since the program started"));
    const report::TextTable t = report::commandsTable(r);
    // Without commands a sentence takes the table's place; table() would still draw a header row
    // if the table has one.
    if (t.rows.empty()) {
        flow.paragraph(qtText(report::kNoCommandsText), flow.bodyFont());
    } else {
        flow.table(t);
    }
    if (const std::string note = report::commandsNote(r); !note.empty())
        flow.paragraph(qtText(note), withSize(flow.bodyFont(), kNotePt, false), kNoteColor);
}

// The lines stand one body line above the block's bottom: the rest of the 22 mm above them is left
// for writing, and the name and the word for the date go below.
void signature(PageFlow& flow, QPainter& p, const report::Report& r) {
    const QRectF room = flow.take(flow.mm(kSignatureRoomMm));
    const double lineY = room.bottom() - QFontMetricsF(flow.bodyFont(), p.device()).height();
    p.save();
    p.setPen(QPen(Qt::black, flow.mm(kLineWidthMm)));
    // Of the 180 mm between the margins the signature's line takes 99 and the date's 54, which
    // leaves a gap of 27. The two shares must add up to less than 1, or the lines would meet.
    const double signEnd = room.left() + room.width() * kSignatureLineShare;
    const double dateStart = room.right() - room.width() * kDateLineShare;
    p.drawLine(QPointF(room.left(), lineY), QPointF(signEnd, lineY));
    p.drawLine(QPointF(dateStart, lineY), QPointF(room.right(), lineY));
    p.setFont(flow.bodyFont());
    // Under the line, on one line: a long name gives way rather than run into the date.
    const QRectF nameBox(room.left(), lineY, signEnd - room.left(), room.bottom() - lineY);
    const QString who =
        QFontMetricsF(flow.bodyFont(), p.device())
            .elidedText(qtText(report::signatureText(r)), Qt::ElideRight, nameBox.width());
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, who);
    p.drawText(QRectF(dateStart, lineY, room.right() - dateStart, room.bottom() - lineY),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Date"));
    p.restore();
}

// The signature line stays on a page with the notes, or their last lines: a signature under
// nothing signs nothing. Notes that fit on a page go with it whole.
void notesAndSignature(PageFlow& flow, QPainter& p, const report::Report& r) {
    const QString notes = qtText(report::notesText(r));
    // The same room that signature() takes afterwards; both use the one constant, so the room kept
    // here matches what is drawn.
    const double signatureRoom = flow.mm(kSignatureRoomMm);
    const double whole =
        flow.headingHeight() + flow.paragraphHeight(notes, flow.bodyFont(), true) + signatureRoom;
    // Asked before the heading is drawn, so that a page break falls above it. For a block taller
    // than a page a new page would not help, so it starts at the cursor and the paragraph is
    // split.
    if (whole <= flow.pageRoom()) flow.ensureRoom(whole);
    flow.heading(QStringLiteral("Notes"));
    // When the notes do split, the last two lines are the kept end: of 60 lines, the first 58 may
    // be spread freely over pages.
    flow.paragraph(notes, flow.bodyFont(), Qt::black, kNotesFill,
                   {kNoteLinesWithSignature, signatureRoom});
    signature(flow, p, r);
}

QString footerText(const report::Report& r) {
    QString footer = qtText(report::kReportTitle);
    for (const std::string& part : {r.fields.site, r.fields.station}) {
        // An empty site or station drops its separator as well, so no two dots stand side by side.
        if (!part.empty()) footer += QStringLiteral(" \u00B7 ") + qtText(report::typedText(part));
    }
    return footer + QStringLiteral(" \u00B7 ") + qtText(report::dateTimeText(r.createdAt));
}

// The order of the calls is the order on paper, since each one starts where the cursor was left.
// The verdict's colours fill the banner here as they do the badge in the title row.
void drawReport(PageFlow& flow, QPainter& p, const report::Report& r) {
    titleRow(flow, p, r);
    flow.facts(report::headerFacts(r));
    const report::VerdictColors colors = report::verdictColors(r.verdict);
    flow.paragraph(qtText(report::verdictText(r)), withSize(flow.bodyFont(), kBannerPt, true),
                   qtColor(colors.text), qtColor(colors.fill));
    flow.paragraph(qtText(report::kIndicativeNote), withSize(flow.bodyFont(), kNotePt, false),
                   kNoteColor);
    checks(flow, r);
    flow.heading(QStringLiteral("Values over the run"));
    flow.table(report::valuesTable(r));
    chart(flow, p, r);
    flow.heading(QStringLiteral("Communication during the run"));
    flow.table(report::communicationTable(r));
    commands(flow, r);
    notesAndSignature(flow, p, r);
}

}  // namespace

std::variant<QByteArray, QString> reportPdf(const report::Report& r) {
    // Laid out twice: first to count the pages, then to print with "Page N of M" in every
    // footer. Both passes lay out the same text at the same sizes, so they break alike.
    int pages = 0;
    // The counting pass gives the flow a count of 0, which prints "Page 1" instead of "Page 1 of
    // 3". The footer is drawn in a band of its own and does not move the cursor, so this
    // difference cannot shift a page break.
    for (const bool counting : {true, false}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly)) return buffer.errorString();
        {
            // The inner block ends the painter and destroys the writer before the buffer is closed
            // and its bytes are returned, so the PDF is complete by then.
            QPdfWriter writer(&buffer);
            writer.setResolution(kPdfDpi);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                             QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                             QPageLayout::Millimeter));
            writer.setTitle(qtText(report::kReportTitle) + QStringLiteral(" \u2013 ") +
                            qtText(r.fields.site));
            writer.setCreator(QStringLiteral("NIVO Configurator ") + qtText(r.programVersion));
            QPainter painter;
            if (!painter.begin(&writer)) return QStringLiteral("the PDF writer could not start");
            // The constructor reads the page's height and draws the first footer, so resolution,
            // page layout and a started painter must all come before it.
            PageFlow flow(writer, painter, footerText(r), counting ? 0 : pages);
            drawReport(flow, painter, r);
            pages = flow.pages();
            painter.end();
        }
        buffer.close();
        if (!counting) return bytes;
    }
    return QStringLiteral("the PDF was not made");
}

}  // namespace nivo
