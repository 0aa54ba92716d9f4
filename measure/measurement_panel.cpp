/*
 * Builds the panel's widgets and runs single or continuous register reads from the GUI thread. The
 * constructor lays out the grid, then wires the buttons, the lamp and the disconnect hook to
 * objects reached through the shared context. Continuous reading rests on three shared fields: a
 * flag that onKeepUpdating sets and onStop clears, the start time of the last read, and the
 * current interval. pollTick compares these, reads when the interval has passed and re-arms a
 * single-shot timer, so the chain ends by itself once the flag is down. Interval changes come from
 * the choice box through submitScanRate and take effect on the next tick.
 */
#include "measure/measurement_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

#include "core/link/register_reads.h"
#include "ui/app_context.h"
#include "ui/button_groups.h"
#include "ui/connection_events.h"
#include "ui/display_fields.h"
#include "ui/log_sink.h"
#include "ui/widgets/grid_cell.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int kCounterEntryWidth = 70;
constexpr int kScanRateComboWidth = 72;
constexpr int kCaptionPoints = 12;
constexpr int kLampPoints = 16;
constexpr int kUniformColumns = 3;  // the counters' columns 0..2
constexpr int kFullSpan = 5;        // columns 0..4

constexpr CellSpacing kTitleSpacing{6, 6, 4, 2};
constexpr CellSpacing kStripSpacing = spacing(4, 0);
constexpr CellSpacing kCounterCaptionSpacing{6, 6, 4, 0};
constexpr CellSpacing kCounterEntrySpacing = spacing(6, 2);
constexpr CellSpacing kClearSpacing{4, 2, 2, 2};
constexpr CellSpacing kLampSpacing{14, 8, 2, 2};
constexpr CellSpacing kStripButtonSpacing = spacing(2, 2);
constexpr CellSpacing kStopSpacing{4, 2, 2, 2};
constexpr CellSpacing kScanCaptionSpacing{12, 4, 0, 0};
constexpr CellSpacing kScanComboSpacing{0, 6, 2, 2};

// QString::fromUtf8 decodes this literal where the label is made, so the compiler's execution
// character set has to be UTF-8.
const char* const kLampText = "\u26AB";
// showLamp stores the colour name under this key and lampColor reads it back, so both have to use
// the same one.
const char* const kLampColorProperty = "lampColor";

QLabel* caption(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    return label;
}

}  // namespace

MeasurementPanel::MeasurementPanel(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    measFrame_ = makePanelFrame(this);
    outer->addWidget(measFrame_);

    // The chain's ticks belong to the main window; one timer means at most one tick pending.
    pollTimer_ = new QTimer(&ctx_.window);
    // Single-shot, because pollTick re-arms it after its read has returned; a repeating timer
    // would keep its own rhythm while a read blocks the thread.
    pollTimer_->setSingleShot(true);
    pollTimer_->setTimerType(Qt::PreciseTimer);
    pollTimer_->setInterval(kPollTick);
    // With the panel as context object, the connection goes away with the panel even though the
    // window owns the timer.
    connect(pollTimer_, &QTimer::timeout, this, [this] { pollTick(); });

    // Has to come before the lines below: it creates the two buttons registered with the groups
    // and the label that showLamp writes to.
    buildLayout();

    // Stop is left out of the group here; onKeepUpdating and onStop switch it themselves.
    ctx_.groups.addMeasure(updateOnceButton_, kThemeBlue, kThemeBlueHover);
    ctx_.groups.addMeasure(keepButton_, kThemeBlue, kThemeBlueHover);

    showLamp(ctx_.reader.lamp());
    // The callback is held by the reader, so it goes through a QPointer, which turns null when the
    // panel is destroyed and makes a late call do nothing.
    ctx_.reader.setLampListener([self = QPointer<MeasurementPanel>(this)](Lamp lamp) {
        if (self) self->showLamp(lamp);
    });

    // Disconnect and Reconnect stop continuous reading as "Stop" does: the window never polls
    // while it shows itself disconnected, and a later connection can't start a second chain.
    QPointer<MeasurementPanel> self(this);
    // onStop also re-enables the settings group, so the hook calls it only if continuous reading
    // is on and otherwise leaves the buttons as they are.
    ctx_.connection.addDisconnectHook([self] {
        if (self && self->keepUpdating_) self->onStop();
    });
}

void MeasurementPanel::buildLayout() {
    auto* grid = new QGridLayout(measFrame_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int c = 0; c < kUniformColumns; ++c)
        grid->setColumnStretch(c, 1);

    placeInGrid(grid, caption(QStringLiteral("Measurement"), fontTitle(), measFrame_), 0, 0,
                kTitleSpacing, Qt::AlignLeft | Qt::AlignVCenter, CellSpan{1, kFullSpan});
    placeInGrid(grid, buildControlStrip(measFrame_), 1, 0, kStripSpacing,
                Qt::AlignLeft | Qt::AlignVCenter, CellSpan{1, kFullSpan});

    // Same order as entries[] below: both arrays are indexed by grid column, so a swap in one puts
    // a caption over the wrong counter.
    const QString captions[] = {QStringLiteral("Tries"), QStringLiteral("Fails"),
                                QStringLiteral("Success")};
    for (int c = 0; c < kUniformColumns; ++c) {
        placeInGrid(grid, caption(captions[c], helvetica(kCaptionPoints), measFrame_), 2, c,
                    kCounterCaptionSpacing, Qt::AlignCenter);
    }

    // The entries are tied to their Field values through ctx_.fields; nothing in this class writes
    // text to them.
    triesEntry_ = makeRoEntry(measFrame_, ctx_.fields, Field::tries, kCounterEntryWidth);
    failuresEntry_ = makeRoEntry(measFrame_, ctx_.fields, Field::failures, kCounterEntryWidth);
    successEntry_ = makeRoEntry(measFrame_, ctx_.fields, Field::success, kCounterEntryWidth);
    QLineEdit* entries[] = {triesEntry_, failuresEntry_, successEntry_};
    for (int c = 0; c < kUniformColumns; ++c) {
        placeInGrid(grid, entries[c], 3, c, kCounterEntrySpacing, Qt::AlignCenter);
    }

    clearButton_ = makeButton(
        measFrame_, QStringLiteral("Clear"), [this] { onClear(); }, kButtonMeasWidth);
    placeInGrid(grid, clearButton_, 3, 3, kClearSpacing, Qt::AlignCenter);

    lampLabel_ = caption(QString::fromUtf8(kLampText), helvetica(kLampPoints), measFrame_);
    placeInGrid(grid, lampLabel_, 3, 4, kLampSpacing, Qt::AlignCenter);
    makeColumnsUniform(grid, 0, kUniformColumns - 1);
}

QWidget* MeasurementPanel::buildControlStrip(QWidget* parent) {
    QFrame* strip = makePlainFrame(parent);
    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    updateOnceButton_ = makeButton(
        strip, QStringLiteral("Update Values Once"), [this] { onUpdateOnce(); }, kButtonMeasWidth);
    placeInGrid(grid, updateOnceButton_, 0, 0, kStripButtonSpacing, Qt::AlignCenter);

    keepButton_ = makeButton(
        strip, QStringLiteral("Keep Updating Values"), [this] { onKeepUpdating(); },
        kButtonMeasWidth);
    placeInGrid(grid, keepButton_, 1, 0, kStripButtonSpacing, Qt::AlignCenter);

    // Nothing is running at the start, so Stop begins gray and disabled, the same look onStop
    // returns it to.
    ButtonOptions stopLook;
    stopLook.color = kGray;
    stopLook.hover = kGray;
    stopLook.enabled = false;
    stopButton_ = makeButton(
        strip, QStringLiteral("Stop"), [this] { onStop(); }, kButtonMeasWidth, stopLook);
    placeInGrid(grid, stopButton_, 1, 1, kStopSpacing, Qt::AlignCenter);

    placeInGrid(grid, caption(QStringLiteral("Scan Rate"), helvetica(kCaptionPoints), strip), 1, 2,
                kScanCaptionSpacing, Qt::AlignRight | Qt::AlignVCenter);

    scanRateCombo_ = new QComboBox(strip);
    scanRateCombo_->setEditable(true);
    // Typed intervals are used, not added to the list; no completion, so "3" stays 3 seconds.
    scanRateCombo_->setInsertPolicy(QComboBox::NoInsert);
    scanRateCombo_->setCompleter(nullptr);
    for (std::string_view rate : kScanRateTexts) {
        // The length is passed along because a string_view need not end in a null character.
        scanRateCombo_->addItem(QString::fromLatin1(rate.data(), qsizetype(rate.size())));
    }
    // Counts the default as already submitted, so leaving the untouched box neither changes the
    // interval nor logs. The text has to be one of kScanRateTexts, or findText returns -1 and
    // selects nothing, and it has to agree with kDefaultScanRate, which scanRateCurrent_ starts
    // from.
    lastSubmittedScanRate_ =
        QString::fromLatin1(kDefaultScanRateText.data(), qsizetype(kDefaultScanRateText.size()));
    scanRateCombo_->setCurrentIndex(scanRateCombo_->findText(lastSubmittedScanRate_));
    scanRateCombo_->setFixedWidth(kScanRateComboWidth);
    placeInGrid(grid, scanRateCombo_, 1, 3, kScanComboSpacing, Qt::AlignLeft | Qt::AlignVCenter);

    // QComboBox connects its own editingFinished handling first, so an Enter on a text that
    // matches an entry is handed over once, as the activation, before the handler below runs.
    connect(scanRateCombo_, &QComboBox::textActivated, this,
            [this](const QString& text) { submitScanRate(text); });
    // editingFinished also comes when the box loses focus. Typing "7" and Enter submits "7";
    // leaving the box afterwards finds the same text and does nothing.
    connect(scanRateCombo_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString text = scanRateCombo_->currentText();
        if (text != lastSubmittedScanRate_) submitScanRate(text);
    });
    return strip;
}

QString MeasurementPanel::scanRateVar() const {
    return scanRateCombo_->currentText();
}

bool MeasurementPanel::pollTickPending() const {
    return pollTimer_->isActive();
}

QString MeasurementPanel::lampColor() const {
    return lampLabel_->property(kLampColorProperty).toString();
}

void MeasurementPanel::showLamp(Lamp lamp) {
    const QString name = lampColorName(lamp);
    // Kept beside the colour so that lampColor can return the name itself; the name must be one
    // that QColor understands.
    lampLabel_->setProperty(kLampColorProperty, name);
    setTextColor(lampLabel_, QColor(name));
}

void MeasurementPanel::onUpdateOnce() {
    // Resets through the reader, which holds the lamp state, before the read starts, so an earlier
    // result's colour is not taken for this one's.
    ctx_.reader.setLamp(Lamp::Gray);
    (void)ctx_.reader.readRegisters(ReadType::UpdateValues);
}

void MeasurementPanel::onKeepUpdating() {
    // Must be set before pollTick is called below, which returns at once while the flag is false.
    keepUpdating_ = true;
    keepButton_->setEnabled(false);  // state only: it keeps its colours
    stopButton_->setEnabled(true);
    setButtonColors(stopButton_, kStopColor, kStopHover);
    // The settings buttons stay disabled for as long as reading goes on; onStop undoes this.
    ctx_.groups.buttonsDisable(/*disable=*/true, Group::Settings);
    ctx_.reader.setLamp(Lamp::Gray);

    // "Stop" then "Keep Updating Values" before the stopped chain's next tick: that tick is still
    // pending and carries on with pollLast_ as it was, so no second chain starts and reads stay
    // at least one interval apart.
    if (pollTimer_->isActive()) return;
    // With an interval of 5 and the clock at 100, pollLast_ becomes 95, so the tick finds 5 >= 5
    // and reads.
    pollLast_ = ctx_.clock->now() - scanRateCurrent_;  // the first read happens at once
    pollTick();
}

void MeasurementPanel::pollTick() {
    // Returning without re-arming the timer is what ends the chain after a stop.
    if (!keepUpdating_) return;
    const Seconds now = ctx_.clock->now();
    if (now - pollLast_ >= scanRateCurrent_) {
        // Taken before the blocking read, so intervals run from start to start. At 0.5 s, a read
        // lasting 0.7 s is followed by another on the next tick, without any catching up on missed
        // ones.
        pollLast_ = now;
        (void)ctx_.reader.readRegisters(ReadType::UpdateValues);
    }
    pollTimer_->start();
}

// Leaves the timer alone: a pending tick sees the cleared flag and ends the chain, or carries on
// if onKeepUpdating runs before it fires.
void MeasurementPanel::onStop() {
    keepUpdating_ = false;
    stopButton_->setEnabled(false);
    setButtonColors(stopButton_, kGray, kGray);
    keepButton_->setEnabled(true);  // state only
    ctx_.groups.buttonsDisable(/*disable=*/false, Group::Settings);
}

void MeasurementPanel::onClear() {
    ctx_.reader.clearCounters();
}

void MeasurementPanel::submitScanRate(const QString& text) {
    // Recorded even if the text is then refused, so the same unusable text is not submitted again
    // on each loss of focus.
    lastSubmittedScanRate_ = text;
    onScanRateChange(text);
}

void MeasurementPanel::onScanRateChange(const QString& text) {
    const std::optional<Seconds> interval = parseScanRate(text.toStdString());
    // The old interval stays in force while the box still shows the refused text, so scanRateVar
    // and scanRateCurrent can differ.
    if (!interval) return;
    // A running chain needs no restart. Going from 60 to 5 when 10 s have passed since the last
    // read makes the next tick read.
    scanRateCurrent_ = *interval;
    ctx_.log->write(QStringLiteral("Scan rate changed to: %1 seconds").arg(text));
}

}  // namespace nivo
