#pragma once
// Lays blocks of a printed document down A4 pages from top to bottom: headings, paragraphs,
// label-value lists and tables that wrap their cells' text and repeat their header row on a new
// page. Every text is drawn as plain text, never read as markup. Lengths are in the device's
// units; mm() converts.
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

class PageFlow {
public:
    // Each new page gets `footer` at its bottom, with its page number.
    PageFlow(QPagedPaintDevice& device, QPainter& painter, QString footer);

    [[nodiscard]] double mm(double millimetres) const;
    [[nodiscard]] double width() const;  // between the margins

    // Room for `height` on this page, or a new page.
    void ensureRoom(double height);
    void gap(double height) { y_ += height; }
    // A block of `height` at the cursor (on a new page if it doesn't fit), the cursor below it.
    [[nodiscard]] QRectF take(double height);

    void heading(const QString& text);
    // What a heading, and a paragraph, take of the page: to keep blocks together.
    [[nodiscard]] double headingHeight() const;
    [[nodiscard]] double paragraphHeight(const QString& text, const QFont& font, bool filled) const;
    // Wrapped text; `fill` paints the block behind it.
    void paragraph(const QString& text, const QFont& font, const QColor& color = Qt::black,
                   std::optional<QColor> fill = std::nullopt);
    // Labels in bold in the first column.
    void facts(const std::vector<report::Fact>& facts);

    // A cell's colours (nullopt: plain).
    struct CellColors {
        QColor fill;
        QColor text;
        bool bold = false;
    };
    using CellStyle = std::function<std::optional<CellColors>(size_t row, size_t column)>;
    // `fractions`: each column's share of the width.
    void table(const report::TextTable& t, const std::vector<double>& fractions,
               const CellStyle& style = {});

    [[nodiscard]] const QFont& bodyFont() const { return body_; }
    [[nodiscard]] int pages() const { return page_; }

private:
    void newPage();
    void drawFooter();
    [[nodiscard]] double textHeight(const QString& text, const QFont& font, double width) const;
    void drawRow(const std::vector<std::string>& cells, const std::vector<double>& widths,
                 double height, const QFont& font,
                 const std::function<std::optional<CellColors>(size_t column)>& colors);
    [[nodiscard]] double rowHeight(const std::vector<std::string>& cells,
                                   const std::vector<double>& widths, const QFont& font) const;

    QPagedPaintDevice& device_;
    QPainter& painter_;
    QString footer_;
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
