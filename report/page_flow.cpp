#include "report/page_flow.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <numeric>

#include "report/laid_text.h"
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
constexpr double kFooterGapMm = 5;  // between the footer's text and its page number
constexpr double kRuleWidthMm = 0.2;
// A heading never ends a page: it keeps room for this many lines of what follows it.
constexpr double kLinesAfterHeading = 4;

const QColor kRuleColor{0x9E, 0x9E, 0x9E};
const QColor kCellLineColor{0xE0, 0xE0, 0xE0};
const QColor kHeaderFill{0xEE, 0xEE, 0xEE};
const QColor kFooterColor{0x75, 0x75, 0x75};

QFont fontOf(double pointSize, bool bold) {
    // Helvetica as the window uses it: Nimbus Sans on Debian, embedded in the PDF.
    QFont f(QStringLiteral("Helvetica"));
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

}  // namespace

PageFlow::PageFlow(QPagedPaintDevice& device, QPainter& painter, QString footer, int pageCount)
    : device_(device),
      painter_(painter),
      footer_(std::move(footer)),
      pageCount_(pageCount),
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

double PageFlow::pageRoom() const {
    return bottom_ - top_;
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
    const QString number = pageCount_ > 0
                               ? QStringLiteral("Page %1 of %2").arg(page_).arg(pageCount_)
                               : QStringLiteral("Page %1").arg(page_);
    // The page number is whole; the footer's text (a long site's name, say) gives way to it.
    const QFontMetricsF fm(footerFont_, &device_);
    const double textRoom = width() - fm.horizontalAdvance(number) - mm(kFooterGapMm);
    painter_.drawText(band, Qt::AlignLeft | Qt::AlignBottom,
                      fm.elidedText(footer_, Qt::ElideRight, std::max(textRoom, 0.0)));
    painter_.drawText(band, Qt::AlignRight | Qt::AlignBottom, number);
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

LaidText PageFlow::laid(const QString& text, const QFont& font, double w) const {
    return LaidText(text, font, w, &device_);
}

double PageFlow::headingHeight() const {
    return mm(kHeadingAboveMm) + QFontMetricsF(headingFont_, &device_).height() +
           mm(kHeadingBelowMm);
}

double PageFlow::paragraphHeight(const QString& t, const QFont& font, bool filled) const {
    const double pad = filled ? mm(kParagraphPadMm) : 0;
    return laid(t, font, width() - 2 * pad).height() + 2 * pad + mm(kAfterBlockMm);
}

void PageFlow::heading(const QString& t) {
    const QFontMetricsF fm(headingFont_, &device_);
    ensureRoom(mm(kHeadingAboveMm) + fm.height() +
               QFontMetricsF(body_, &device_).height() * kLinesAfterHeading);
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
                         std::optional<QColor> fill, KeepWithEnd keep) {
    const double pad = fill ? mm(kParagraphPadMm) : 0;
    const LaidText text = laid(t, font, width() - 2 * pad);
    const int lines = text.lineCount();
    const int keepFrom = keep.lines > 0 ? std::max(0, lines - keep.lines) : lines;
    // A paragraph that fits on a page is moved whole.
    if (text.height() + 2 * pad + keep.after <= pageRoom())
        ensureRoom(text.height() + 2 * pad + keep.after);
    int first = 0;
    while (first < lines) {
        // What fits below this page's top pad, with the bottom pad under it.
        const double room = bottom_ - y_ - 2 * pad;
        int n = text.fitting(first, room);
        // The kept end goes on one page with the room after it: this page stops before it
        // unless all that is left, and that room, fit here.
        if (first + n > keepFrom) {
            const bool restFits =
                first + n == lines && text.span(first, lines) + keep.after <= room;
            if (!restFits) n = std::max(0, keepFrom - first);
        }
        if (n == 0) {
            if (y_ > top_) {
                newPage();
                continue;
            }
            // At a page's top something goes on it, or the flow would never end.
            n = std::max(1, text.fitting(first, room));
        }
        const double h = text.span(first, first + n) + 2 * pad;
        painter_.save();
        if (fill) painter_.fillRect(QRectF(left_, y_, width(), h), *fill);
        painter_.setPen(color);
        text.draw(painter_, QPointF(left_ + pad, y_ + pad), first, first + n);
        painter_.restore();
        y_ += h;
        first += n;
        if (first < lines) newPage();
    }
    y_ += mm(kAfterBlockMm);
}

void PageFlow::facts(const std::vector<report::Fact>& list) {
    report::TextTable t;
    t.shares = {report::kFactLabelShare, 1 - report::kFactLabelShare};
    for (const auto& [label, value] : list)
        t.rows.push_back({label, value});
    table(t, [](size_t, size_t column) {
        return column == 0 ? std::optional<CellColors>(CellColors{Qt::white, Qt::black, true})
                           : std::nullopt;
    });
}

std::vector<LaidText> PageFlow::laidRow(const std::vector<std::string>& cells,
                                        const std::vector<double>& widths,
                                        const ColumnColors& colors) const {
    const double pad = mm(kCellPadMm);
    std::vector<LaidText> out;
    for (size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
        const std::optional<CellColors> style = colors(c);
        out.push_back(
            laid(qtText(cells[c]), style && style->bold ? bold_ : body_, widths[c] - 2 * pad));
    }
    return out;
}

double PageFlow::rowHeight(const std::vector<LaidText>& cells) const {
    double h = 0;
    for (const LaidText& cell : cells)
        h = std::max(h, cell.height());
    return h + 2 * mm(kCellPadMm);
}

void PageFlow::drawRow(const std::vector<LaidText>& cells, const std::vector<double>& widths,
                       const ColumnColors& colors, const std::function<void()>& onNewPage) {
    const double pad = mm(kCellPadMm);
    const double whole = rowHeight(cells);
    // A row that fits on a page is not split: it goes on the next one if need be.
    if (y_ + whole > bottom_ && whole <= pageRoom() && y_ > top_) {
        newPage();
        onNewPage();
    }
    std::vector<int> next(cells.size(), 0);
    bool fresh = false;  // a page this row began, holding only what every page starts with
    const auto done = [&] {
        for (size_t c = 0; c < cells.size(); ++c) {
            if (next[c] < cells[c].lineCount()) return false;
        }
        return true;
    };
    while (true) {
        // The lines of each cell that fit on this page.
        std::vector<int> take(cells.size(), 0);
        bool any = false;
        for (size_t c = 0; c < cells.size(); ++c) {
            take[c] = cells[c].fitting(next[c], bottom_ - y_ - 2 * pad);
            any = any || take[c] > 0;
        }
        if (!any) {
            // Not a line fits below what this page holds already: the row goes on on the next.
            if (y_ > top_ && !fresh) {
                newPage();
                onNewPage();
                fresh = true;
                continue;
            }
            // At a page's top a line of each cell goes on it, or the flow would never end.
            for (size_t c = 0; c < cells.size(); ++c)
                take[c] = std::min(1, cells[c].lineCount() - next[c]);
        }
        double used = 0;
        for (size_t c = 0; c < cells.size(); ++c)
            used = std::max(used, cells[c].span(next[c], next[c] + take[c]));
        const double height = used + 2 * pad;
        painter_.save();
        double x = left_;
        for (size_t c = 0; c < cells.size(); ++c) {
            const QRectF cell(x, y_, widths[c], height);
            const std::optional<CellColors> style = colors(c);
            if (style) painter_.fillRect(cell, style->fill);
            painter_.setPen(style ? style->text : QColor(Qt::black));
            cells[c].draw(painter_, QPointF(x + pad, y_ + pad), next[c], next[c] + take[c]);
            next[c] += take[c];
            x += widths[c];
        }
        painter_.setPen(QPen(kCellLineColor, mm(kRuleWidthMm)));
        painter_.drawLine(QPointF(left_, y_ + height), QPointF(x, y_ + height));
        painter_.restore();
        y_ += height;
        if (done()) return;
        newPage();
        onNewPage();
        fresh = true;
    }
}

void PageFlow::table(const report::TextTable& t, const CellStyle& style) {
    const double total = std::accumulate(t.shares.begin(), t.shares.end(), 0.0);
    std::vector<double> widths;
    for (double share : t.shares)
        widths.push_back(width() * share / total);
    const bool header = !t.header.empty();
    const ColumnColors headerColors = [](size_t) {
        return std::optional<CellColors>(CellColors{kHeaderFill, Qt::black, true});
    };
    const std::vector<LaidText> headerCells =
        header ? laidRow(t.header, widths, headerColors) : std::vector<LaidText>{};
    const double headerHeight = header ? rowHeight(headerCells) : 0;
    const auto drawHeader = [&] {
        if (header) drawRow(headerCells, widths, headerColors, [] {});
    };
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const ColumnColors colors = [&style, r](size_t c) {
            return style ? style(r, c) : std::nullopt;
        };
        const std::vector<LaidText> cells = laidRow(t.rows[r], widths, colors);
        if (r == 0) {
            // The header row never ends a page: it goes with the first row, or with the first
            // row's first lines when that row is taller than a page.
            double firstLines = 0;
            for (const LaidText& cell : cells)
                firstLines = std::max(firstLines, cell.span(0, 1));
            const double whole = rowHeight(cells);
            ensureRoom(headerHeight + (headerHeight + whole <= pageRoom()
                                           ? whole
                                           : firstLines + 2 * mm(kCellPadMm)));
            drawHeader();
        }
        drawRow(cells, widths, colors, drawHeader);
    }
    if (t.rows.empty()) {
        ensureRoom(headerHeight);
        drawHeader();
    }
    y_ += mm(kAfterBlockMm);
}

}  // namespace nivo
