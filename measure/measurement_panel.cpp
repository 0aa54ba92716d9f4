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

#include "device/register_reads.h"
#include "ui/app_context.h"
#include "ui/button_groups.h"
#include "ui/connection_events.h"
#include "ui/display_fields.h"
#include "ui/grid_cell.h"
#include "ui/log_sink.h"
#include "ui/widgets.h"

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

const char* const kLampText = "\u26AB";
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
    meas_frame = make_panel_frame(this);
    outer->addWidget(meas_frame);

    // The chain's ticks belong to the main window; one timer means at most one tick pending.
    poll_timer_ = new QTimer(&ctx_.window);
    poll_timer_->setSingleShot(true);
    poll_timer_->setTimerType(Qt::PreciseTimer);
    poll_timer_->setInterval(kPollTick);
    connect(poll_timer_, &QTimer::timeout, this, [this] { _poll_tick(); });

    buildLayout();

    ctx_.groups.addMeasure(btn_update_once, kThemeBlue, kThemeBlueHover);
    ctx_.groups.addMeasure(btn_keep, kThemeBlue, kThemeBlueHover);

    showLamp(ctx_.reader.lamp());
    ctx_.reader.setLampListener([self = QPointer<MeasurementPanel>(this)](Lamp lamp) {
        if (self) self->showLamp(lamp);
    });

    // Disconnect and Reconnect stop continuous reading as "Stop" does: the window never polls
    // while it shows itself disconnected, and a later connection can't start a second chain.
    QPointer<MeasurementPanel> self(this);
    ctx_.connection.addDisconnectHook([self] {
        if (self && self->keep_updating) self->on_stop();
    });
}

void MeasurementPanel::buildLayout() {
    auto* grid = new QGridLayout(meas_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int c = 0; c < kUniformColumns; ++c)
        grid->setColumnStretch(c, 1);

    placeInGrid(grid, caption(QStringLiteral("Measurement"), FONT_TITLE(), meas_frame), 0, 0,
                kTitleSpacing, Qt::AlignLeft | Qt::AlignVCenter, CellSpan{1, kFullSpan});
    placeInGrid(grid, buildControlStrip(meas_frame), 1, 0, kStripSpacing,
                Qt::AlignLeft | Qt::AlignVCenter, CellSpan{1, kFullSpan});

    const QString captions[] = {QStringLiteral("Tries"), QStringLiteral("Fails"),
                                QStringLiteral("Success")};
    for (int c = 0; c < kUniformColumns; ++c) {
        placeInGrid(grid, caption(captions[c], helvetica(kCaptionPoints), meas_frame), 2, c,
                    kCounterCaptionSpacing, Qt::AlignCenter);
    }

    tries_entry = make_ro_entry(meas_frame, ctx_.sv, Field::tries, kCounterEntryWidth);
    failures_entry = make_ro_entry(meas_frame, ctx_.sv, Field::failures, kCounterEntryWidth);
    success_entry = make_ro_entry(meas_frame, ctx_.sv, Field::success, kCounterEntryWidth);
    QLineEdit* entries[] = {tries_entry, failures_entry, success_entry};
    for (int c = 0; c < kUniformColumns; ++c) {
        placeInGrid(grid, entries[c], 3, c, kCounterEntrySpacing, Qt::AlignCenter);
    }

    btn_clear = make_button(
        meas_frame, QStringLiteral("Clear"), [this] { on_clear(); }, BTN_MEAS_W);
    placeInGrid(grid, btn_clear, 3, 3, kClearSpacing, Qt::AlignCenter);

    led_label = caption(QString::fromUtf8(kLampText), helvetica(kLampPoints), meas_frame);
    placeInGrid(grid, led_label, 3, 4, kLampSpacing, Qt::AlignCenter);
    makeColumnsUniform(grid, 0, kUniformColumns - 1);
}

QWidget* MeasurementPanel::buildControlStrip(QWidget* parent) {
    QFrame* strip = make_plain_frame(parent);
    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    btn_update_once = make_button(
        strip, QStringLiteral("Update Values Once"), [this] { on_update_once(); }, BTN_MEAS_W);
    placeInGrid(grid, btn_update_once, 0, 0, kStripButtonSpacing, Qt::AlignCenter);

    btn_keep = make_button(
        strip, QStringLiteral("Keep Updating Values"), [this] { on_keep_updating(); }, BTN_MEAS_W);
    placeInGrid(grid, btn_keep, 1, 0, kStripButtonSpacing, Qt::AlignCenter);

    ButtonOptions stopLook;
    stopLook.color = kGray;
    stopLook.hover = kGray;
    stopLook.enabled = false;
    btn_stop = make_button(
        strip, QStringLiteral("Stop"), [this] { on_stop(); }, BTN_MEAS_W, stopLook);
    placeInGrid(grid, btn_stop, 1, 1, kStopSpacing, Qt::AlignCenter);

    placeInGrid(grid, caption(QStringLiteral("Scan Rate"), helvetica(kCaptionPoints), strip), 1, 2,
                kScanCaptionSpacing, Qt::AlignRight | Qt::AlignVCenter);

    scanrate_combo = new QComboBox(strip);
    scanrate_combo->setEditable(true);
    // Typed intervals are used, not added to the list; no completion, so "3" stays 3 seconds.
    scanrate_combo->setInsertPolicy(QComboBox::NoInsert);
    scanrate_combo->setCompleter(nullptr);
    for (std::string_view rate : kScanRateTexts) {
        scanrate_combo->addItem(QString::fromLatin1(rate.data(), qsizetype(rate.size())));
    }
    last_submitted_scanrate_ =
        QString::fromLatin1(kDefaultScanRateText.data(), qsizetype(kDefaultScanRateText.size()));
    scanrate_combo->setCurrentIndex(scanrate_combo->findText(last_submitted_scanrate_));
    scanrate_combo->setFixedWidth(kScanRateComboWidth);
    placeInGrid(grid, scanrate_combo, 1, 3, kScanComboSpacing, Qt::AlignLeft | Qt::AlignVCenter);

    // QComboBox connects its own editingFinished handling first, so an Enter on a text that
    // matches an entry is handed over once, as the activation, before the handler below runs.
    connect(scanrate_combo, &QComboBox::textActivated, this,
            [this](const QString& text) { submitScanRate(text); });
    connect(scanrate_combo->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString text = scanrate_combo->currentText();
        if (text != last_submitted_scanrate_) submitScanRate(text);
    });
    return strip;
}

QString MeasurementPanel::scanrate_var() const {
    return scanrate_combo->currentText();
}

bool MeasurementPanel::pollTickPending() const {
    return poll_timer_->isActive();
}

QString MeasurementPanel::lampColor() const {
    return led_label->property(kLampColorProperty).toString();
}

void MeasurementPanel::showLamp(Lamp lamp) {
    const QString name = lampColorName(lamp);
    led_label->setProperty(kLampColorProperty, name);
    setTextColor(led_label, QColor(name));
}

void MeasurementPanel::on_update_once() {
    ctx_.reader.setLamp(Lamp::Gray);
    (void)ctx_.reader.read_registers(ReadType::UpdateValues);
}

void MeasurementPanel::on_keep_updating() {
    keep_updating = true;
    btn_keep->setEnabled(false);  // state only: it keeps its colours
    btn_stop->setEnabled(true);
    setButtonColors(btn_stop, kStopColor, kStopHover);
    ctx_.groups.buttons_disable(true, Group::Settings);
    ctx_.reader.setLamp(Lamp::Gray);

    // "Stop" then "Keep Updating Values" before the stopped chain's next tick: that tick is still
    // pending and carries on with _poll_last as it was, so no second chain starts and reads stay
    // at least one interval apart.
    if (poll_timer_->isActive()) return;
    _poll_last = ctx_.clock->now() - scanrate_current;  // the first read happens at once
    _poll_tick();
}

void MeasurementPanel::_poll_tick() {
    if (!keep_updating) return;
    const Seconds now = ctx_.clock->now();
    if (now - _poll_last >= scanrate_current) {
        _poll_last = now;
        (void)ctx_.reader.read_registers(ReadType::UpdateValues);
    }
    poll_timer_->start();
}

void MeasurementPanel::on_stop() {
    keep_updating = false;
    btn_stop->setEnabled(false);
    setButtonColors(btn_stop, kGray, kGray);
    btn_keep->setEnabled(true);  // state only
    ctx_.groups.buttons_disable(false, Group::Settings);
}

void MeasurementPanel::on_clear() {
    ctx_.reader.clearCounters();
}

void MeasurementPanel::submitScanRate(const QString& text) {
    last_submitted_scanrate_ = text;
    on_scanrate_change(text);
}

void MeasurementPanel::on_scanrate_change(const QString& text) {
    const std::optional<Seconds> interval = parseScanRate(text.toStdString());
    if (!interval) return;
    scanrate_current = *interval;
    ctx_.log->write(QStringLiteral("Scan rate changed to: %1 seconds").arg(text));
}

}  // namespace nivo
