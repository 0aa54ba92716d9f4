/*
 * Breaks a text into lines once, on construction, and then answers which of them fit a given
 * height and draws a range of them. The lines of all paragraphs stand in one list with tops and
 * bottoms measured from the text's start, so a caller can cut the text at a line without knowing
 * about paragraphs. The layouts are kept because drawing goes back to them.
 */
#include "report/laid_text.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace nivo {

LaidText::LaidText(const QString& text, const QFont& font, double width, QPaintDevice* device) {
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double y = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font, device);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            // The layout joins paragraphs_ only after this loop, so the size now is the index it
            // will have.
            lines_.push_back(
                {static_cast<int>(paragraphs_.size()), line.lineNumber(), y, y + line.height()});
            y += line.height();
        }
        layout->endLayout();
        paragraphs_.push_back(std::move(layout));
    }
}

LaidText::~LaidText() = default;
LaidText::LaidText(LaidText&&) noexcept = default;
LaidText& LaidText::operator=(LaidText&&) noexcept = default;

// An empty range returns before lines_ is indexed, so a text without a line left is no special
// case.
double LaidText::span(int first, int last) const {
    if (first >= last) return 0;
    return lines_[last - 1].bottom - lines_[first].top;
}

int LaidText::fitting(int first, double room) const {
    int n = 0;
    while (first + n < lineCount() && span(first, first + n + 1) <= room)
        ++n;
    return n;
}

void LaidText::draw(QPainter& painter, QPointF at, int first, int last) const {
    if (first >= last) return;
    // A line draws at the given point plus its own place in the text.
    const QPointF shift = at - QPointF(0, lines_[first].top);
    for (int i = first; i < last; ++i) {
        const Line& l = lines_[i];
        paragraphs_[l.paragraph]->lineAt(l.index).draw(&painter, shift);
    }
}

}  // namespace nivo
