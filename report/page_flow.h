#pragma once
// Lays blocks of a printed document down A4 pages from top to bottom: headings, paragraphs,
// label-value lists and tables. Text flows: a paragraph or a table row that does not fit goes on
// on the next page, line by line, the table's header row repeated, so every character is printed
// and nothing runs past a page's edge. A heading keeps a few lines below it; a block that fits
// on a page is moved whole rather than split. Every text is drawn as plain text, never read as
// markup. Each page's footer carries its number and the count, "Page 2 of 3": lay the document
// out once with the count unknown (0) to learn it, then again to print. Lengths are in the
// device's units; mm() converts.
// Thread: the thread that owns the painter.
#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/report/report_texts.h"

class QPainter;
class QPagedPaintDevice;

namespace nivo {

class LaidText;

// The last `lines` of a paragraph stay on one page with `after` of room below them: the notes'
// end and the signature line under them.
struct KeepWithEnd {
    int lines = 0;
    double after = 0;
};

class PageFlow {
public:
    // Each page gets `footer` at its bottom with its number and, when known, `pageCount`.
    PageFlow(QPagedPaintDevice& device, QPainter& painter, QString footer, int pageCount);

    [[nodiscard]] double mm(double millimetres) const;
    [[nodiscard]] double width() const;     // between the margins
    [[nodiscard]] double pageRoom() const;  // from a page's top to where its footer's room begins

    // Room for `height` on this page, or a new page (unless this one is still empty).
    void ensureRoom(double height);
    void gap(double height) { y_ += height; }
    // A block of `height` that never splits, at the cursor (on a new page if it doesn't fit).
    [[nodiscard]] QRectF take(double height);

    void heading(const QString& text);
    [[nodiscard]] double headingHeight() const;
    [[nodiscard]] double paragraphHeight(const QString& text, const QFont& font, bool filled) const;

    // Wrapped text; `fill` paints the block behind it, page by page.
    void paragraph(const QString& text, const QFont& font, const QColor& color = Qt::black,
                   std::optional<QColor> fill = std::nullopt, KeepWithEnd keep = {});
    // Labels in bold in the first column.
    void facts(const std::vector<report::Fact>& facts);

    // A cell's colours (nullopt: plain).
    struct CellColors {
        QColor fill;
        QColor text;
        bool bold = false;
    };
    using CellStyle = std::function<std::optional<CellColors>(size_t row, size_t column)>;
    // Its columns as wide as the table's shares of the width say.
    void table(const report::TextTable& t, const CellStyle& style = {});

    [[nodiscard]] const QFont& bodyFont() const { return body_; }
    [[nodiscard]] int pages() const { return page_; }

private:
    using ColumnColors = std::function<std::optional<CellColors>(size_t column)>;

    void newPage();
    void drawFooter();
    [[nodiscard]] LaidText laid(const QString& text, const QFont& font, double width) const;
    [[nodiscard]] std::vector<LaidText> laidRow(const std::vector<std::string>& cells,
                                                const std::vector<double>& widths,
                                                const ColumnColors& colors) const;
    [[nodiscard]] double rowHeight(const std::vector<LaidText>& cells) const;
    // Draws what fits of a row from each cell's next line on, across pages; `onNewPage` draws
    // what a page starts with (the table's header row).
    void drawRow(const std::vector<LaidText>& cells, const std::vector<double>& widths,
                 const ColumnColors& colors, const std::function<void()>& onNewPage);

    QPagedPaintDevice& device_;
    QPainter& painter_;
    QString footer_;
    int pageCount_ = 0;
    QFont body_;
    QFont bold_;
    QFont headingFont_;
    QFont footerFont_;
    double left_ = 0;
    double top_ = 0;
    double bottom_ = 0;  // where content ends, above the footer
    double y_ = 0;
    int page_ = 1;
};

}  // namespace nivo
