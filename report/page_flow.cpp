#include "report/page_flow.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <numeric>

#include "report/qt_text.h"

namespace nivo {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kBodyPt = 9;
constexpr double kHeadingPt = 12;
constexpr double kFooterPt = 7.5;
constexpr double kCellPadMm = 0.8;
constexpr double kHeadingAboveMm = 5;
constexpr double kHeadingBelowMm = 1.5;
constexpr double kParagraphPadMm = 2;
constexpr double kAfterBlockMm = 1.5;
constexpr double kFooterRoomMm = 8;
constexpr double kRuleWidthMm = 0.2;
constexpr double kFactLabelShare = 0.22;
constexpr double kUnbounded = 1e9;  // a box's height when only its width limits the text

const QColor kRuleColor{0x9E, 0x9E, 0x9E};
const QColor kCellLineColor{0xE0, 0xE0, 0xE0};
const QColor kHeaderFill{0xEE, 0xEE, 0xEE};
const QColor kFooterColor{0x75, 0x75, 0x75};

// Lines break between words; a word too long for its cell (a pasted path) breaks anywhere rather
// than running over the next cell.
QTextOption wrapping(Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    QTextOption o(alignment);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

QFont fontOf(double pointSize, bool bold) {
    // Helvetica as the window uses it: Nimbus Sans on Debian, embedded in the PDF.
    QFont f(QStringLiteral("Helvetica"));
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

}  // namespace

PageFlow::PageFlow(QPagedPaintDevice& device, QPainter& painter, QString footer)
    : device_(device),
      painter_(painter),
      footer_(std::move(footer)),
      body_(fontOf(kBodyPt, false)),
      bold_(fontOf(kBodyPt, true)),
      headingFont_(fontOf(kHeadingPt, true)),
      footerFont_(fontOf(kFooterPt, false)) {
    bottom_ = device_.height() - mm(kFooterRoomMm);
    drawFooter();
}

double PageFlow::mm(double millimetres) const {
    return millimetres * device_.logicalDpiY() / kMmPerInch;
}

double PageFlow::width() const {
    return device_.width();
}

void PageFlow::newPage() {
    device_.newPage();
    ++page_;
    y_ = top_;
    drawFooter();
}

void PageFlow::drawFooter() {
    painter_.save();
    painter_.setFont(footerFont_);
    painter_.setPen(kFooterColor);
    const QRectF band(left_, device_.height() - mm(kFooterRoomMm) / 2, width(),
                      mm(kFooterRoomMm) / 2);
    painter_.drawText(band, Qt::AlignLeft | Qt::AlignBottom, footer_);
    painter_.drawText(band, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Page %1").arg(page_));
    painter_.restore();
}

void PageFlow::ensureRoom(double height) {
    if (y_ + height > bottom_ && y_ > top_) newPage();
}

QRectF PageFlow::take(double height) {
    ensureRoom(height);
    const QRectF r(left_, y_, width(), height);
    y_ += height;
    return r;
}

double PageFlow::textHeight(const QString& t, const QFont& font, double w) const {
    painter_.save();
    painter_.setFont(font);
    const double h = painter_.boundingRect(QRectF(0, 0, w, kUnbounded), t, wrapping()).height();
    painter_.restore();
    return h;
}

double PageFlow::headingHeight() const {
    return mm(kHeadingAboveMm) + QFontMetricsF(headingFont_, &device_).height() +
           mm(kHeadingBelowMm);
}

double PageFlow::paragraphHeight(const QString& t, const QFont& font, bool filled) const {
    const double pad = filled ? mm(kParagraphPadMm) : 0;
    return textHeight(t, font, width() - 2 * pad) + 2 * pad + mm(kAfterBlockMm);
}

void PageFlow::heading(const QString& t) {
    const QFontMetricsF fm(headingFont_, &device_);
    // A heading never ends a page: keep room for a few lines after it.
    constexpr double kLinesAfter = 4;
    ensureRoom(mm(kHeadingAboveMm) + fm.height() +
               QFontMetricsF(body_, &device_).height() * kLinesAfter);
    y_ += y_ > top_ ? mm(kHeadingAboveMm) : 0;
    painter_.save();
    painter_.setFont(headingFont_);
    painter_.setPen(Qt::black);
    painter_.drawText(QRectF(left_, y_, width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, t);
    y_ += fm.height();
    painter_.setPen(QPen(kRuleColor, mm(kRuleWidthMm)));
    painter_.drawLine(QPointF(left_, y_), QPointF(left_ + width(), y_));
    painter_.restore();
    y_ += mm(kHeadingBelowMm);
}

void PageFlow::paragraph(const QString& t, const QFont& font, const QColor& color,
                         std::optional<QColor> fill) {
    const double pad = fill ? mm(kParagraphPadMm) : 0;
    const double h = textHeight(t, font, width() - 2 * pad) + 2 * pad;
    const QRectF r = take(h);
    painter_.save();
    if (fill) painter_.fillRect(r, *fill);
    painter_.setFont(font);
    painter_.setPen(color);
    painter_.drawText(r.adjusted(pad, pad, -pad, -pad), t, wrapping());
    painter_.restore();
    y_ += mm(kAfterBlockMm);
}

void PageFlow::facts(const std::vector<report::Fact>& list) {
    report::TextTable t;
    for (const auto& [label, value] : list)
        t.rows.push_back({label, value});
    table(t, {kFactLabelShare, 1 - kFactLabelShare}, [](size_t, size_t column) {
        return column == 0 ? std::optional<CellColors>(CellColors{Qt::white, Qt::black, true})
                           : std::nullopt;
    });
}

double PageFlow::rowHeight(const std::vector<std::string>& cells, const std::vector<double>& widths,
                           const QFont& font) const {
    const double pad = mm(kCellPadMm);
    double h = 0;
    for (size_t c = 0; c < cells.size() && c < widths.size(); ++c)
        h = std::max(h, textHeight(qtText(cells[c]), font, widths[c] - 2 * pad));
    return h + 2 * pad;
}

void PageFlow::drawRow(const std::vector<std::string>& cells, const std::vector<double>& widths,
                       double height, const QFont& font,
                       const std::function<std::optional<CellColors>(size_t column)>& colors) {
    const double pad = mm(kCellPadMm);
    double x = left_;
    painter_.save();
    for (size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
        const QRectF cell(x, y_, widths[c], height);
        const std::optional<CellColors> style = colors(c);
        QFont f = font;
        if (style) {
            painter_.fillRect(cell, style->fill);
            f.setBold(f.bold() || style->bold);
        }
        painter_.setFont(f);
        painter_.setPen(style ? style->text : QColor(Qt::black));
        painter_.drawText(cell.adjusted(pad, pad, -pad, -pad), qtText(cells[c]), wrapping());
        x += widths[c];
    }
    painter_.setPen(QPen(kCellLineColor, mm(kRuleWidthMm)));
    painter_.drawLine(QPointF(left_, y_ + height), QPointF(x, y_ + height));
    painter_.restore();
    y_ += height;
}

void PageFlow::table(const report::TextTable& t, const std::vector<double>& fractions,
                     const CellStyle& style) {
    const double total = std::accumulate(fractions.begin(), fractions.end(), 0.0);
    std::vector<double> widths;
    for (double f : fractions)
        widths.push_back(width() * f / total);
    const bool header = !t.header.empty();
    const double headerHeight = header ? rowHeight(t.header, widths, bold_) : 0;
    const auto drawHeader = [&] {
        if (!header) return;
        drawRow(t.header, widths, headerHeight, bold_, [](size_t) {
            return std::optional<CellColors>(CellColors{kHeaderFill, Qt::black, true});
        });
    };
    ensureRoom(headerHeight + (t.rows.empty() ? 0 : rowHeight(t.rows.front(), widths, body_)));
    drawHeader();
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const double h = rowHeight(t.rows[r], widths, body_);
        if (y_ + h > bottom_) {
            newPage();
            drawHeader();
        }
        drawRow(t.rows[r], widths, h, body_,
                [&style, r](size_t c) { return style ? style(r, c) : std::nullopt; });
    }
    y_ += mm(kAfterBlockMm);
}

}  // namespace nivo
