/*
 * Shows the measured values as a grid of bordered boxes and flashes the borders when fresh values
 * arrive. The constructor builds the grid, binds a label per box to its display field and hands
 * printRegisters to the reader as a callback. Each read is then decoded to texts, which go to the
 * labels through the display fields, and the value columns are evened out again. After usable
 * words the boxes flash until a single-shot timer restores the normal border; missing or too few
 * words show the no-measurement texts without a flash.
 */
#include "values/values_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "core/link/register_reads.h"
#include "core/readings/measurement_decoding.h"
#include "core/readings/values_layout.h"
#include "station/register_map.h"
#include "ui/app_context.h"
#include "ui/display_fields.h"
#include "ui/widgets/grid_cell.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int kColumns = 6;
constexpr int kSpareColumn = 5;
constexpr int kSpareColumnWeight = 2;
constexpr int kFirstValueColumn = 1;
constexpr int kLastValueColumn = 4;
// Ties the grid to the layout table: columns 1 to 4 are 4 - 1 + 1 = 4 columns, and a different
// kValueColumns stops the build instead of letting values run into the spare column.
static_assert(kLastValueColumn - kFirstValueColumn + 1 == static_cast<int>(kValueColumns));
constexpr int kValBoxRadius = 4;
constexpr int kSeparatorHeight = 2;
const QColor kSeparatorColor{0x11, 0x11, 0x11};

constexpr CellSpacing kCaptionSpacing = spacing(8, 4);
// The order is left, right, top, bottom, not that of QMargins: here 4 on each side, 6 above and 2
// below.
constexpr CellSpacing kHeaderSpacing{4, 4, 6, 2};
constexpr CellSpacing kSeparatorSpacing{6, 6, 4, 2};
constexpr CellSpacing kBoxSpacing = spacing(4, 3);
constexpr CellSpacing kValueLabelSpacing{6, 0, 2, 2};
constexpr CellSpacing kUnitLabelSpacing{0, 6, 2, 2};

QString qtext(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A white box with a rounded border it paints itself: a flash only changes two members and
// repaints, where a style sheet per box would re-polish every box on every read.
class ValBox final : public QFrame {
public:
    explicit ValBox(QWidget* parent) : QFrame(parent) {}

    [[nodiscard]] QColor border() const { return border_; }
    [[nodiscard]] int borderWidth() const { return borderWidth_; }
    void setBorder(const QColor& color, int width) {
        // Skips the repaint when nothing changes, as when another read arrives during a flash.
        if (color == border_ && width == borderWidth_) return;
        border_ = color;
        borderWidth_ = width;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on the outline, so half of it would fall outside the widget and be cut
        // off. A width of 3 moves the outline in by 1.5, which keeps the whole stroke visible.
        const qreal inset = borderWidth_ / 2.0;
        painter.setPen(QPen(border_, borderWidth_));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                                kValBoxRadius, kValBoxRadius);
    }

private:
    QColor border_ = kValBoxBorder;
    int borderWidth_ = kValBoxBorderWidth;
};

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(fontBold());
    return label;
}

}  // namespace

// Null, or a frame that is not a ValBox, fails the cast and gives an invalid colour;
// valBoxBorderWidth gives 0 in that case.
QColor valBoxBorderColor(const QFrame* box) {
    const auto* v = dynamic_cast<const ValBox*>(box);
    return v ? v->border() : QColor();
}

int valBoxBorderWidth(const QFrame* box) {
    const auto* v = dynamic_cast<const ValBox*>(box);
    return v ? v->borderWidth() : 0;
}

ValuesPanel::ValuesPanel(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    valFrame_ = makePanelFrame(this);
    outer->addWidget(valFrame_);

    restoreTimer_ = new QTimer(this);
    restoreTimer_->setSingleShot(true);
    restoreTimer_->setInterval(kFlashDuration);
    connect(restoreTimer_, &QTimer::timeout, this,
            [this] { setBorders(kValBoxBorder, kValBoxBorderWidth); });

    buildLayout();

    // Registered last, since printRegisters needs the grid, the boxes and the timer to exist.
    ctx_.reader.setValuesDisplay(
        [this](std::optional<std::span<const uint16_t>> words) { printRegisters(words); });
}

ValuesPanel::~ValuesPanel() {
    // The callback captures this panel, so it is removed before the panel goes. The context and
    // its reader must therefore outlive the panel.
    ctx_.reader.setValuesDisplay({});
}

void ValuesPanel::buildLayout() {
    grid_ = new QGridLayout(valFrame_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    for (int c = kFirstValueColumn; c <= kLastValueColumn; ++c)
        grid_->setColumnStretch(c, 1);
    // The four value columns weigh 1 each and this one 2, so by weight it gets 2 of 6 parts of the
    // width; the caption column has no weight.
    grid_->setColumnStretch(kSpareColumn, kSpareColumnWeight);

    // Row 0: the headings, after an empty one over the captions.
    const auto heading = [this](const QString& text, int column) {
        QLabel* header = boldLabel(text, valFrame_);
        header->setAlignment(Qt::AlignCenter);
        placeInGrid(grid_, header, 0, column, kHeaderSpacing);
    };
    heading(QString(), 0);
    int column = kFirstValueColumn;
    for (std::string_view text : kValueColumnHeadings)
        heading(qtext(text), column++);

    int row = 1;
    for (const ValuesRow& r : kValuesRows) {
        // A rule takes a grid row of its own, so grid rows run ahead of the table's. If the first
        // entry has one, the bar sits in row 1, its values in row 2 and the next entry starts at
        // row 3.
        if (r.ruleAbove) {
            auto* bar = new QFrame(valFrame_);
            bar->setFixedHeight(kSeparatorHeight);
            setFillColor(bar, kSeparatorColor);
            placeInGrid(grid_, bar, row++, 0, kSeparatorSpacing, {}, CellSpan{1, kColumns});
        }
        placeInGrid(grid_, boldLabel(qtext(r.caption), valFrame_), row, 0, kCaptionSpacing,
                    Qt::AlignLeft | Qt::AlignVCenter);
        column = kFirstValueColumn;
        for (Value value : r.values()) {
            makeValBox(valFrame_, fieldOf(value), qtext(measurementValue(value).unit), row,
                       column++);
        }
        ++row;
    }
    grid_->setRowStretch(row, 1);  // the row after the last takes spare height
    makeColumnsUniform(grid_, kFirstValueColumn, kLastValueColumn);
}

QFrame* ValuesPanel::makeValBox(QWidget* parent, Field field, const QString& unit, int row,
                                int column) {
    auto* box = new ValBox(parent);
    box->setProperty("field", fieldName(field));

    auto* inner = new QGridLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    // The number's cell takes the spare width, so the right-aligned number stays next to its unit.
    inner->setColumnStretch(0, 1);

    auto* value = new QLabel(box);
    value->setObjectName(QStringLiteral("value"));
    value->setFont(fontVal());
    setTextColor(value, Qt::black);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ctx_.fields.bind(value, field);
    placeInGrid(inner, value, 0, 0, kValueLabelSpacing, Qt::AlignRight | Qt::AlignVCenter);

    // The leading space separates number and unit: "V" becomes " V". A value without a unit still
    // gets a label, but an empty one.
    auto* unitLabel = new QLabel(unit.isEmpty() ? QString() : QStringLiteral(" ") + unit, box);
    unitLabel->setObjectName(QStringLiteral("unit"));
    unitLabel->setFont(fontNorm());
    setTextColor(unitLabel, kGray);
    unitLabel->setMinimumWidth(0);
    placeInGrid(inner, unitLabel, 0, 1, kUnitLabelSpacing, Qt::AlignLeft | Qt::AlignVCenter);

    // Only a vertical alignment is given, so the box fills the width of its column and the boxes
    // line up.
    placeInGrid(grid_, box, row, column, kBoxSpacing, Qt::AlignVCenter);
    // Pointers for setBorders only; the boxes belong to their Qt parents. Nothing but a ValBox may
    // be added, because setBorders casts without checking.
    valBoxes_.push_back(box);
    return box;
}

// A failed or short read replaces the old values, so they can't pass for current ones. A span
// longer than kMeasBlockCount is accepted. A flash already under way is left to its timer.
void ValuesPanel::printRegisters(std::optional<std::span<const uint16_t>> words) {
    // Only fresh values flash; "-" everywhere means nothing usable arrived.
    if (!words || words->size() < station::kMeasBlockCount) {
        showTexts(noMeasurement());
        return;
    }
    showTexts(decodeMeasurement(*words));
    flashValBoxes();
}

void ValuesPanel::showTexts(const ValueTexts& t) {
    for (const MeasurementValue& v : kMeasurementValues)
        ctx_.fields.set(fieldOf(v.value), QString::fromStdString(t[v.value]));
    makeColumnsUniform(grid_, kFirstValueColumn, kLastValueColumn);  // texts changed width
}

// With a flash duration of D, reads at 0 and D/2 share one flash that ends at D. Restarting the
// timer instead would keep the border lit for as long as reads came faster than D.
void ValuesPanel::flashValBoxes() {
    setBorders(kValBoxFlashBorder, kValBoxFlashBorderWidth);
    // The restore belongs to the earliest pending flash: later flashes don't push it back.
    if (restoreTimer_->isActive()) return;
    restoreTimer_->start();
}

void ValuesPanel::setBorders(const QColor& color, int width) {
    for (QFrame* box : valBoxes_) {
        static_cast<ValBox*>(box)->setBorder(color, width);
    }
}

}  // namespace nivo
