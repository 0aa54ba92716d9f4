#include "trend/trend_window.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QGraphicsLineItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "station/measurement_values.h"
#include "trend/trend_history.h"
#include "trend/trend_ticks.h"
#include "ui/popups.h"
#include "ui/screen_fit.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

QString captionOf(Value value) {
    const std::string_view s = measurementValue(value).caption;
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// " W/m²" after a number; empty for a plain number.
QString unitAfter(Value value) {
    const std::string_view s = measurementValue(value).unit;
    if (s.empty()) return {};
    return QStringLiteral(" ") + QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

constexpr int kOpeningWidth = 900;
constexpr int kOpeningHeight = 520;
constexpr double kMsecsPerSecond = 1000.0;
constexpr int64_t kMsecsPerMinute = 60 * 1000;
constexpr int64_t kFiveMinutes = 5 * kMsecsPerMinute;
constexpr int64_t kOneHour = 60 * kMsecsPerMinute;
constexpr int64_t kOneDay = 24 * kOneHour;
constexpr int64_t kEmptySpan = kMsecsPerMinute;  // the time axis before any read
constexpr int kMinColumns = 1;
// Room a tick label needs along its axis, so the labels never crowd one another.
constexpr double kTimeLabelPixels = 110.0;
constexpr double kValueLabelPixels = 45.0;
constexpr int kSecondsPerMinute = 60;
constexpr int kLineWidth = 2;

const QColor kCleanColor = paletteColor(palette::kCleanCurve);
const QColor kSoiledColor = paletteColor(palette::kSoiledCurve);
const QColor kRatioColor = paletteColor(palette::kGoGreen);
const QColor kCrossHairColor = kDisabledColor;
const QColor kFailureColor = paletteColor(palette::kFailureRed);
const QColor kConnectionMarkColor{0x42, 0x42, 0x42};
constexpr int kConnectionMarkWidth = 1;
constexpr qreal kFailureMarkSize = 6.0;
// Failure marks sit this share of the left axis' span above its bottom, below the curves.
constexpr double kFailureMarkHeight = 0.02;

int64_t rangeLength(TrendRange range) {
    switch (range) {
        case TrendRange::Last5Min:
            return kFiveMinutes;
        case TrendRange::Last1Hour:
            return kOneHour;
        case TrendRange::Last24Hours:
            return kOneDay;
        case TrendRange::All:
            break;
    }
    return 0;
}

// The span the time axis shows: the chosen length up to the newest read, or every read.
std::pair<int64_t, int64_t> visibleSpan(std::span<const TrendPoint> points, TrendRange range) {
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    const int64_t last = points.empty() ? now : points.back().msecs;
    if (range == TrendRange::All) {
        const int64_t first = points.empty() ? last - kEmptySpan : points.front().msecs;
        return {first, std::max(last, first + 1)};
    }
    return {last - rangeLength(range), last};
}

// Auto-scaling to round ends and 1-2-5 ticks (trend_ticks.h); nothing drawn gives 0 to 1.
void fitAxis(QValueAxis* axis, double low, double high, double pixels) {
    const int maxTicks = static_cast<int>(pixels / kValueLabelPixels);
    const ValueScale scale = valueScale(low, high, maxTicks);
    axis->setRange(scale.low, scale.high);
    axis->setTickAnchor(0.0);
    axis->setTickInterval(scale.step);
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(scale.decimals));
}

// The time labels: round times, with seconds only when the step needs them and the date when
// the span holds more than a day (labels of one axis must differ from one another).
void placeTimeTicks(QCategoryAxis* axis, int64_t from, int64_t to, double pixels) {
    const int maxTicks = std::max(1, static_cast<int>(pixels / kTimeLabelPixels));
    const int64_t offset =
        static_cast<int64_t>(QDateTime::fromMSecsSinceEpoch(from).offsetFromUtc()) *
        static_cast<int64_t>(kMsecsPerSecond);
    const TimeTicks ticks = timeTicks(from, to, maxTicks, offset);
    QString format =
        ticks.stepMsecs < kMsecsPerMinute ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    if (to - from > kOneDay) format.prepend(QStringLiteral("MM-dd "));
    for (const QString& label : axis->categoriesLabels())
        axis->remove(label);
    axis->setStartValue(static_cast<qreal>(from));
    for (const int64_t at : ticks.at) {
        const QString label = QDateTime::fromMSecsSinceEpoch(at).toString(format);
        if (!axis->categoriesLabels().contains(label)) axis->append(label, static_cast<qreal>(at));
    }
    axis->setRange(static_cast<qreal>(from), static_cast<qreal>(to));
}

void widen(double& low, double& high, const std::vector<ThinPoint>& points) {
    for (const ThinPoint& p : points) {
        if (std::isnan(p.y)) continue;
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString clockText(int64_t msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString readoutText(float value, const QString& unit) {
    if (std::isnan(value)) return QStringLiteral("-");
    return QString::number(static_cast<double>(value), 'g', 6) + unit;
}

}  // namespace

TrendWindow::TrendWindow(const TrendHistory& history, Popups& popups, QWidget* parent)
    : QWidget(parent, Qt::Window), history_(history), popups_(popups) {
    setWindowTitle(QStringLiteral("Trend"));
    resizeInsideScreen(*this, {kOpeningWidth, kOpeningHeight});

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    bar->addWidget(new QLabel(QStringLiteral("Time range"), this));
    rangeBox_ = new QComboBox(this);
    rangeBox_->addItems({QStringLiteral("Last 5 min"), QStringLiteral("Last 1 h"),
                         QStringLiteral("Last 24 h"), QStringLiteral("All")});
    bar->addWidget(rangeBox_);
    readout_ = new QLabel(this);
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long readout is cut rather than widening the window past the screen.
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(readout_, 1);
    saveButton_ = new QPushButton(QString::fromUtf8("Save Image\u2026"), this);
    bar->addWidget(saveButton_);
    layout->addLayout(bar);

    buildChart();
    layout->addWidget(view_, 1);

    redrawTimer_ = new QTimer(this);
    redrawTimer_->setSingleShot(true);
    redrawTimer_->setInterval(kTrendRedrawDelay);
    connect(redrawTimer_, &QTimer::timeout, this, [this] { redraw(); });
    connect(rangeBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setRange(static_cast<TrendRange>(index)); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { onSaveImage(); });
}

void TrendWindow::buildChart() {
    chart_ = new QChart();
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QCategoryAxis(chart_);
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    timeAxis_->setTitleText(QStringLiteral("Time"));
    leftAxis_ = new QValueAxis(chart_);
    leftAxis_->setTickType(QValueAxis::TicksDynamic);
    leftAxis_->setTitleText(
        QStringLiteral("Irradiance (%1)").arg(unitAfter(Value::CleanIrradiance).trimmed()));
    rightAxis_ = new QValueAxis(chart_);
    rightAxis_->setTickType(QValueAxis::TicksDynamic);
    rightAxis_->setTitleText(captionOf(Value::SoilingRatio));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(leftAxis_, Qt::AlignLeft);
    chart_->addAxis(rightAxis_, Qt::AlignRight);

    curves_ = {
        {captionOf(Value::CleanIrradiance), kCleanColor, &TrendPoint::clean, false, {}, 0, 0},
        {captionOf(Value::SoiledIrradiance), kSoiledColor, &TrendPoint::soiled, false, {}, 0, 0},
        {captionOf(Value::SoilingRatio), kRatioColor, &TrendPoint::ratio, true, {}, 0, 0},
    };
    for (Curve& curve : curves_)
        (void)lineFor(curve, 0);  // the legend's entry
    failureMarks_ = new QScatterSeries(chart_);
    failureMarks_->setName(QStringLiteral("Failed reads"));
    failureMarks_->setColor(kFailureColor);
    failureMarks_->setBorderColor(kFailureColor);
    failureMarks_->setMarkerSize(kFailureMarkSize);
    chart_->addSeries(failureMarks_);
    failureMarks_->attachAxis(timeAxis_);
    failureMarks_->attachAxis(leftAxis_);

    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing, false);  // thousands of segments, drawn often
    view_->setMouseTracking(true);
    view_->viewport()->installEventFilter(this);
    crossHair_ = new QGraphicsLineItem();
    crossHair_->setPen(QPen(kCrossHairColor, 1, Qt::DashLine));
    crossHair_->setZValue(1);
    crossHair_->hide();
    chart_->scene()->addItem(crossHair_);
}

QLineSeries* TrendWindow::lineFor(Curve& curve, int index) {
    while (static_cast<int>(curve.lines.size()) <= index) {
        auto* line = new QLineSeries(chart_);
        line->setName(curve.name);
        line->setPen(QPen(curve.color, kLineWidth));
        chart_->addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(curve.rightAxis ? rightAxis_ : leftAxis_);
        // One legend entry per curve, however many lines its gaps break it into.
        if (!curve.lines.empty()) {
            for (auto* marker : chart_->legend()->markers(line))
                marker->setVisible(false);
        }
        curve.lines.push_back(line);
    }
    return curve.lines[static_cast<std::size_t>(index)];
}

void TrendWindow::setRange(TrendRange range) {
    range_ = range;
    if (rangeBox_->currentIndex() != static_cast<int>(range)) {
        rangeBox_->setCurrentIndex(static_cast<int>(range));
    }
    redraw();
}

void TrendWindow::scheduleRedraw() {
    if (isVisible() && !redrawTimer_->isActive()) redrawTimer_->start();
}

void TrendWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    redraw();
}

void TrendWindow::redraw() {
    redrawTimer_->stop();
    const std::span<const TrendPoint> points = history_.points();
    const auto [from, to] = visibleSpan(points, range_);
    shownFrom_ = from;
    shownTo_ = to;
    const int columns = std::max(kMinColumns, static_cast<int>(chart_->plotArea().width()));

    double leftLow = std::numeric_limits<double>::infinity();
    double leftHigh = -leftLow;
    double rightLow = leftLow;
    double rightHigh = leftHigh;
    for (Curve& curve : curves_) {
        const std::vector<ThinPoint> thinned =
            thinToColumns(points, curve.value, from, to, columns);
        if (curve.rightAxis) {
            widen(rightLow, rightHigh, thinned);
        } else {
            widen(leftLow, leftHigh, thinned);
        }
        drawCurve(curve, thinned);
    }
    const QRectF plot = chart_->plotArea();
    placeTimeTicks(timeAxis_, from, to, plot.width());
    fitAxis(leftAxis_, leftLow, leftHigh, plot.height());
    fitAxis(rightAxis_, rightLow, rightHigh, plot.height());
    drawFailureMarks(failureMarks(points, from, to, columns));
    drawConnectionMarks(from, to);
}

void TrendWindow::drawConnectionMarks(int64_t from, int64_t to) {
    std::size_t used = 0;
    for (const ConnectionMark& mark : history_.connectionMarks()) {
        if (mark.msecs < from || mark.msecs > to) continue;
        if (used == connectionLines_.size()) {
            auto* line = new QLineSeries(chart_);
            line->setName(QStringLiteral("Connection"));
            line->setPen(QPen(kConnectionMarkColor, kConnectionMarkWidth));
            chart_->addSeries(line);
            line->attachAxis(timeAxis_);
            line->attachAxis(leftAxis_);
            for (auto* marker : chart_->legend()->markers(line))
                marker->setVisible(false);
            connectionLines_.push_back(line);
        }
        const auto x = static_cast<qreal>(mark.msecs);
        connectionLines_[used++]->replace(
            {QPointF(x, leftAxis_->min()), QPointF(x, leftAxis_->max())});
    }
    for (std::size_t i = used; i < connectionLines_.size(); ++i) {
        chart_->removeSeries(connectionLines_[i]);
        delete connectionLines_[i];
    }
    connectionLines_.resize(used);
}

void TrendWindow::drawFailureMarks(const std::vector<int64_t>& marks) {
    const double y = leftAxis_->min() + (leftAxis_->max() - leftAxis_->min()) * kFailureMarkHeight;
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(marks.size()));
    for (const int64_t msecs : marks)
        points.append(QPointF(static_cast<qreal>(msecs), y));
    failureMarks_->replace(points);
    failureMarkCount_ = static_cast<int>(marks.size());
}

void TrendWindow::releaseLinesFrom(Curve& curve, int index) {
    // The first line carries the curve's legend entry and stays.
    const auto keep = static_cast<std::size_t>(std::max(index, 1));
    for (std::size_t i = keep; i < curve.lines.size(); ++i) {
        chart_->removeSeries(curve.lines[i]);
        delete curve.lines[i];
    }
    if (curve.lines.size() > keep) curve.lines.resize(keep);
}

int TrendWindow::seriesCount() const {
    return static_cast<int>(chart_->series().size());
}

void TrendWindow::drawCurve(Curve& curve, const std::vector<ThinPoint>& thinned) {
    int used = 0;
    curve.points = 0;
    QList<QPointF> run;
    const auto flush = [&] {
        if (run.isEmpty()) return;
        lineFor(curve, used)->replace(run);
        curve.points += static_cast<int>(run.size());
        ++used;
        run.clear();
    };
    for (const ThinPoint& p : thinned) {
        if (std::isnan(p.y)) {
            flush();
            continue;
        }
        run.append(QPointF(static_cast<qreal>(p.msecs), p.y));
    }
    flush();
    if (used == 0) curve.lines.front()->clear();
    releaseLinesFrom(curve, used);
    curve.usedLines = used;
}

int TrendWindow::drawnPoints(int curve) const {
    return curves_.at(static_cast<std::size_t>(curve)).points;
}

int TrendWindow::drawnLines(int curve) const {
    return curves_.at(static_cast<std::size_t>(curve)).usedLines;
}

QString TrendWindow::readoutAt(int64_t msecs) const {
    const std::span<const TrendPoint> points = history_.points();
    if (points.empty()) return {};
    auto it = std::lower_bound(points.begin(), points.end(), msecs,
                               [](const TrendPoint& p, int64_t t) { return p.msecs < t; });
    if (it == points.end() ||
        (it != points.begin() && msecs - std::prev(it)->msecs < it->msecs - msecs)) {
        it = std::prev(it);
    }
    const QString time = clockText(it->msecs);
    const QString values =
        it->isGap() ? time + QStringLiteral("  read failed")
                    : QStringLiteral("%1  clean %2  soiled %3  ratio %4")
                          .arg(time, readoutText(it->clean, unitAfter(Value::CleanIrradiance)),
                               readoutText(it->soiled, unitAfter(Value::SoiledIrradiance)),
                               readoutText(it->ratio, unitAfter(Value::SoilingRatio)));
    const ConnectionMark* mark = history_.connectionMark(it->connection);
    const QString where =
        mark == nullptr ? QString() : QStringLiteral("  on ") + fromUtf8(mark->label);
    const auto note =
        history_.wallClockNote(static_cast<std::size_t>(std::distance(points.begin(), it)));
    if (!note) return values + where;
    return values + where +
           QStringLiteral("  (the wall clock stepped back %1 s at %2; it said %3)")
               .arg(QString::number(static_cast<double>(note->lastStep.backMsecs) / kMsecsPerSecond,
                                    'f', 1),
                    clockText(note->lastStep.atMsecs), clockText(note->wallMsecs));
}

void TrendWindow::moveCrossHair(const QPointF& viewPos) {
    const QRectF plot = chart_->plotArea();
    const QPointF scenePos = view_->mapToScene(viewPos.toPoint());
    if (!plot.contains(scenePos) || plot.width() <= 0) {
        crossHair_->hide();
        readout_->clear();
        return;
    }
    crossHair_->setLine(scenePos.x(), plot.top(), scenePos.x(), plot.bottom());
    crossHair_->show();
    const double share = (scenePos.x() - plot.left()) / plot.width();
    const auto msecs =
        shownFrom_ +
        static_cast<int64_t>(std::llround(share * static_cast<double>(shownTo_ - shownFrom_)));
    readout_->setText(readoutAt(msecs));
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            moveCrossHair(static_cast<QMouseEvent*>(event)->position());
        } else if (event->type() == QEvent::Leave) {
            crossHair_->hide();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TrendWindow::saveImage(const QString& path) {
    const bool saved = view_->grab().save(path, "PNG");
    if (!saved) {
        popups_.showWarning(this, QStringLiteral("Save Image"),
                            QStringLiteral("Could not write the image to %1").arg(path));
    }
    return saved;
}

void TrendWindow::onSaveImage() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString suggested =
        folder + QStringLiteral("/nivo-trend-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
        QStringLiteral(".png");
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Image"), suggested,
                                                      QStringLiteral("PNG images (*.png)"));
    if (!path.isEmpty()) (void)saveImage(path);
}

}  // namespace nivo
