/*
 * Draws the read history as three curves with marks for failed reads and new connections, and
 * describes the read under the pointer. Each redraw takes the visible time span, thins the points
 * to the plot's pixel columns, splits them into unbroken runs and hands the chart a complete new
 * data set. Requests through scheduleRedraw() are gathered by a single-shot timer, while a range
 * change or showing the window draws at once. The history is only read here, and the window keeps
 * a reference to it, so it must outlive the window.
 */
#include "trend/trend_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/palette.h"
#include "station/measurement_values.h"
#include "trend/trend_history.h"
#include "ui/chart/chart_view.h"
#include "ui/popups.h"
#include "ui/save_name.h"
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
constexpr int kLineWidth = 2;

const QColor kCleanColor = paletteColor(palette::kCleanCurve);
const QColor kSoiledColor = paletteColor(palette::kSoiledCurve);
const QColor kRatioColor = paletteColor(palette::kGoGreen);
const QColor kCrossHairColor = kDisabledColor;
const QColor kFailureColor = paletteColor(palette::kFailureRed);
const QColor kConnectionMarkColor = paletteColor(palette::kChartText);
constexpr int kConnectionMarkWidth = 1;
constexpr qreal kFailureMarkSize = 6.0;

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
    // All has no fixed length; visibleSpan() handles it before asking for one.
    return 0;
}

// The span the time axis shows: the chosen length up to the newest read, or every read.
std::pair<int64_t, int64_t> visibleSpan(std::span<const TrendPoint> points, TrendRange range) {
    // The current time counts only while there are no reads. Otherwise the axis ends at the newest
    // read, so it stands still when reading stops.
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    const int64_t last = points.empty() ? now : points.back().msecs;
    if (range == TrendRange::All) {
        const int64_t first = points.empty() ? last - kEmptySpan : points.front().msecs;
        // A single read would make both ends equal; the extra millisecond keeps the axis from
        // having no length.
        return {first, std::max(last, first + 1)};
    }
    return {last - rangeLength(range), last};
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString clockText(int64_t msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("HH:mm:ss.zzz"));
}

// Up to six significant digits without trailing zeros: 812 stays "812". A NaN becomes a dash
// without a unit.
QString readoutText(float value, const QString& unit) {
    if (std::isnan(value)) return QStringLiteral("-");
    return QString::number(static_cast<double>(value), 'g', 6) + unit;
}

}  // namespace

// The order matters at the end: redraw() uses the view, the curves, the timer and the range box's
// counterpart range_, so it comes after all of them are set up.
TrendWindow::TrendWindow(const TrendHistory& history, Popups& popups, QWidget* parent)
    : QWidget(parent, Qt::Window), history_(history), popups_(popups) {
    setWindowTitle(QStringLiteral("Trend"));
    resizeInsideScreen(*this, {kOpeningWidth, kOpeningHeight});

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    bar->addWidget(new QLabel(QStringLiteral("Time range"), this));
    rangeBox_ = new QComboBox(this);
    // The entries must stay in the order of TrendRange, because an index is cast straight to the
    // enum and back.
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

    view_ = new ChartView(this);
    view_->showCrossHair(kCrossHairColor);
    layout->addWidget(view_, 1);
    // The position here is the curve number that drawnPoints() and drawnLines() take. The two
    // trailing zeros are the counters drawCurve() fills in.
    curves_ = {
        {captionOf(Value::CleanIrradiance), kCleanColor, &TrendPoint::clean, false, 0, 0},
        {captionOf(Value::SoiledIrradiance), kSoiledColor, &TrendPoint::soiled, false, 0, 0},
        {captionOf(Value::SoilingRatio), kRatioColor, &TrendPoint::ratio, true, 0, 0},
    };

    redrawTimer_ = new QTimer(this);
    redrawTimer_->setSingleShot(true);
    redrawTimer_->setInterval(kTrendRedrawDelay);
    connect(redrawTimer_, &QTimer::timeout, this, [this] { redraw(); });
    connect(rangeBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setRange(static_cast<TrendRange>(index)); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { onSaveImage(); });
    connect(view_, &ChartView::pointedAt, this, [this](double msecs) {
        readout_->setText(readoutAt(static_cast<int64_t>(std::llround(msecs))));
    });
    // Clears the text when the pointer leaves the plot, so no old read stays on show.
    connect(view_, &ChartView::pointedOutside, readout_, &QLabel::clear);
    // The curves are thinned to the plot's pixel columns: a new width wants them thinned again.
    connect(view_, &ChartView::plotResized, this, [this] { scheduleRedraw(); });
    redraw();
}

// Serves both the box's signal and direct calls. Changing the box's index signals back into this
// method, but by then the index matches, so the nesting ends after one level.
void TrendWindow::setRange(TrendRange range) {
    range_ = range;
    if (rangeBox_->currentIndex() != static_cast<int>(range)) {
        rangeBox_->setCurrentIndex(static_cast<int>(range));
    }
    redraw();
}

// A running timer isn't restarted: reads arriving faster than the delay would otherwise put the
// redraw off for ever. A hidden window skips the work, as showEvent() catches up.
void TrendWindow::scheduleRedraw() {
    if (isVisible() && !redrawTimer_->isActive()) redrawTimer_->start();
}

void TrendWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    redraw();
}

void TrendWindow::redraw() {
    // This draw already includes whatever the pending one was for.
    redrawTimer_->stop();
    const std::span<const TrendPoint> points = history_.points();
    const auto [from, to] = visibleSpan(points, range_);
    // The plot may have no width before it is laid out; with zero columns the thinning would
    // return nothing at all.
    const int columns = std::max(kMinColumns, static_cast<int>(view_->chartLayout().plot.width()));

    ChartData data;
    data.time = {QStringLiteral("Time"), from, to, ChartTimeLabels::Clock};
    data.left.title =
        QStringLiteral("Irradiance (%1)").arg(unitAfter(Value::CleanIrradiance).trimmed());
    // Must be set on every redraw, since rightAxis() dereferences it without asking.
    data.right = ChartValueAxis{captionOf(Value::SoilingRatio)};
    data.antialiased = false;  // thousands of segments, drawn often
    for (Curve& curve : curves_)
        data.series.push_back(
            drawCurve(curve, thinToColumns(points, curve.value, from, to, columns)));

    // Uses the same span and columns as the curves, so a column yields at most one mark, however
    // many of its reads failed.
    const std::vector<int64_t> failed = failureMarks(points, from, to, columns);
    failureMarkCount_ = static_cast<int>(failed.size());
    data.marks.push_back({QStringLiteral("Failed reads"), kFailureColor, ChartMarkShape::Dot,
                          Qt::SolidLine, kFailureMarkSize, failed});
    // Added even when it holds no times, so the chart data has two sets of marks after every
    // redraw.
    data.marks.push_back(connectionMarks(from, to));
    view_->setData(std::move(data));
}

// Both ends of the span count as inside, as they do for the curves. Also updates
// connectionMarkCount_, so the count matches the last draw.
ChartMarks TrendWindow::connectionMarks(int64_t from, int64_t to) {
    ChartMarks marks{
        {}, kConnectionMarkColor, ChartMarkShape::Line, Qt::SolidLine, kConnectionMarkWidth, {}};
    for (const ConnectionMark& mark : history_.connectionMarks()) {
        if (mark.msecs >= from && mark.msecs <= to) marks.atMsecs.push_back(mark.msecs);
    }
    connectionMarkCount_ = static_cast<int>(marks.atMsecs.size());
    return marks;
}

// Counts each unbroken run and each set of marks, not single points: three curves without a gap
// give 3 + 2 = 5, and one break in one of them gives 6.
int TrendWindow::seriesCount() const {
    const ChartData& data = view_->data();
    int count = static_cast<int>(data.marks.size());
    for (const ChartSeries& s : data.series)
        count += static_cast<int>(s.runs.size());
    return count;
}

const ChartLaidAxis& TrendWindow::leftAxis() const {
    return view_->chartLayout().left;
}

const ChartLaidAxis& TrendWindow::rightAxis() const {
    return *view_->chartLayout().right;  // the trend always has the ratio's axis
}

const ChartLaidAxis& TrendWindow::timeAxis() const {
    return view_->chartLayout().time;
}

// Turns gap points into separate runs, as the chart joins the points within a run. Two points, a
// NaN and one more point give two runs and three counted points. A run is opened only when a good
// point arrives, so none is ever empty.
ChartSeries TrendWindow::drawCurve(Curve& curve, const std::vector<ThinPoint>& thinned) {
    ChartSeries series;
    series.name = curve.name;
    series.color = curve.color;
    series.side = curve.rightAxis ? ChartSide::Right : ChartSide::Left;
    series.lineWidth = kLineWidth;
    curve.points = 0;
    bool broken = true;
    for (const ThinPoint& p : thinned) {
        if (std::isnan(p.y)) {
            broken = true;
            continue;
        }
        if (broken) series.runs.emplace_back();
        broken = false;
        series.runs.back().push_back({static_cast<double>(p.msecs), p.y});
        ++curve.points;
    }
    curve.usedLines = static_cast<int>(series.runs.size());
    return series;
}

// The number is checked by at(): one out of range throws, and so does a negative one, which the
// cast makes huge.
int TrendWindow::drawnPoints(int curve) const {
    return curves_.at(static_cast<std::size_t>(curve)).points;
}

int TrendWindow::drawnLines(int curve) const {
    return curves_.at(static_cast<std::size_t>(curve)).usedLines;
}

// Describes the read nearest in time, looking through all reads and not the thinned ones. With
// reads at 1000 and 2000, 1400 picks the first; 1500 is a tie and picks the later one. Past the
// last read, the last is taken.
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
    // Only a read with all three values missing is called failed; a single missing value shows as
    // a dash among the others.
    const QString values =
        it->isGap() ? time + QStringLiteral("  read failed")
                    : QStringLiteral("%1  clean %2  soiled %3  ratio %4")
                          .arg(time, readoutText(it->clean, unitAfter(Value::CleanIrradiance)),
                               readoutText(it->soiled, unitAfter(Value::SoiledIrradiance)),
                               readoutText(it->ratio, unitAfter(Value::SoilingRatio)));
    const ConnectionMark* mark = history_.connectionMark(it->connection);
    const QString where =
        mark == nullptr ? QString() : QStringLiteral("  on ") + fromUtf8(mark->label);
    // The note is looked up by position in points(), so the index must come from this same span,
    // before another read is added.
    const auto note =
        history_.wallClockNote(static_cast<std::size_t>(std::distance(points.begin(), it)));
    if (!note) return values + where;
    return values + where +
           QStringLiteral("  (the wall clock stepped back %1 s at %2; it said %3)")
               .arg(QString::number(static_cast<double>(note->lastStep.backMsecs) / kMsecsPerSecond,
                                    'f', 1),
                    clockText(note->lastStep.atMsecs), clockText(note->wallMsecs));
}

// Writes what the view shows now, at its size on screen, and always as PNG, whatever ending the
// path has. A failure is reported to the user here, so callers needn't do it again.
bool TrendWindow::saveImage(const QString& path) {
    const bool saved = view_->grab().save(path, "PNG");
    if (!saved) {
        popups_.showWarning(this, QStringLiteral("Save Image"),
                            QStringLiteral("Could not write the image to %1").arg(path));
    }
    return saved;
}

void TrendWindow::onSaveImage() {
    const QString suggested =
        suggestedSavePath(stampedFileName(QStringLiteral("nivo-trend"), saveOffer_.station(),
                                          QDateTime::currentDateTime(), QStringLiteral(".png")));
    const QString path = saveOffer_.choose(this, QStringLiteral("Save Image"), suggested,
                                           QStringLiteral("PNG images (*.png)"));
    // An empty path means no file was chosen, so nothing is written and no warning appears. The
    // result can be ignored because saveImage() has already shown any failure.
    if (!path.isEmpty()) (void)saveImage(path);
}

}  // namespace nivo
