#pragma once
// A plain text broken into lines at one width, each line with its place, so that a page can take
// the lines that fit and the next page the rest: nothing is drawn past a page's edge. Each line
// of the text ('\n') is a paragraph of its own, also for the direction of what it holds. Lines
// break between words; a word too long for the width (a pasted path) breaks anywhere. Never
// read as markup.
// Thread: the thread that owns the paint device.
#include <QFont>
#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;
class QTextLayout;

namespace nivo {

class LaidText {
public:
    LaidText(const QString& text, const QFont& font, double width, QPaintDevice* device);
    ~LaidText();
    LaidText(LaidText&&) noexcept;
    LaidText& operator=(LaidText&&) noexcept;

    [[nodiscard]] int lineCount() const { return static_cast<int>(lines_.size()); }
    // The height of lines [first, last), from the top of `first` to the bottom of `last - 1`.
    [[nodiscard]] double span(int first, int last) const;
    [[nodiscard]] double height() const { return span(0, lineCount()); }
    // How many lines from `first` on fit in `room` (at least none, at most all that are left).
    [[nodiscard]] int fitting(int first, double room) const;
    // Draws lines [first, last), the top of `first` at `at`.
    void draw(QPainter& painter, QPointF at, int first, int last) const;

private:
    struct Line {
        int paragraph = 0;
        int index = 0;   // in its paragraph's layout
        double top = 0;  // from the text's top
        double bottom = 0;
    };
    std::vector<std::unique_ptr<QTextLayout>> paragraphs_;
    std::vector<Line> lines_;
};

}  // namespace nivo
