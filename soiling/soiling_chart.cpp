#include "soiling/soiling_chart.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <limits>

#include "core/soiling/analysis.h"
#include "core/soiling/civil_day.h"

namespace nivo {
namespace {

using soiling::kMsPerDay;
using soiling::kMsPerSecond;

constexpr int64_t kHalfDayMs = kMsPerDay / 2;
constexpr double kMarginShare = 0.1;  // of the values' span, above and below
constexpr double kLeastSpan = 0.01;   // of the ratio axis, however flat the days
constexpr int kMostDateTicks = 8;
constexpr double kEmptyLow = 0.9;  // the ratio axis with nothing to show
constexpr double kEmptyHigh = 1.0;
constexpr qreal kPointSize = 8.0;
constexpr qreal kInvalidPointSize = 6.0;
constexpr int kFitWidth = 2;
const QColor kValidColor{0x2E, 0x7D, 0x32};
const QColor kInvalidColor{0x9E, 0x9E, 0x9E};
const QColor kFitColor{0x1E, 0x88, 0xE5};
const QColor kCleaningColor{0xF5, 0x7C, 0x00};

// A day's point sits at its noon in the offset its rows were written with.
qreal dayX(int32_t day, int32_t offsetSeconds) {
    return static_cast<qreal>(int64_t{day} * kMsPerDay + kHalfDayMs -
                              int64_t{offsetSeconds} * kMsPerSecond);
}

int32_t offsetOn(const soiling::Analysis& a, int32_t day) {
    for (const soiling::DayValue& d : a.read.days) {
        if (d.day >= day) return d.offsetSeconds;
    }
    return a.read.days.empty() ? 0 : a.read.days.back().offsetSeconds;
}

// One legend entry per kind, however many lines it draws.
void keepOneLegendEntry(QChart* chart, QLineSeries* line, bool first) {
    if (first) return;
    for (QLegendMarker* marker : chart->legend()->markers(line))
        marker->setVisible(false);
}

}  // namespace

SoilingChart::SoilingChart(QWidget* parent) : QChartView(new QChart(), parent) {
    setRenderHint(QPainter::Antialiasing, true);
    QChart* c = chart();
    c->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis(c);
    timeAxis_->setFormat(QStringLiteral("MMM d"));
    timeAxis_->setTitleText(QStringLiteral("Day"));
    ratioAxis_ = new QValueAxis(c);
    ratioAxis_->setTitleText(QStringLiteral("Daily soiling ratio"));
    ratioAxis_->setLabelFormat(QStringLiteral("%.3f"));
    c->addAxis(timeAxis_, Qt::AlignBottom);
    c->addAxis(ratioAxis_, Qt::AlignLeft);
    valid_ = new QScatterSeries(c);
    valid_->setName(QStringLiteral("Valid day"));
    valid_->setColor(kValidColor);
    valid_->setBorderColor(kValidColor);
    valid_->setMarkerSize(kPointSize);
    invalid_ = new QScatterSeries(c);
    invalid_->setName(QStringLiteral("Too few samples"));
    invalid_->setColor(Qt::white);
    invalid_->setBorderColor(kInvalidColor);
    invalid_->setMarkerSize(kInvalidPointSize);
    for (QScatterSeries* s : {valid_, invalid_}) {
        c->addSeries(s);
        s->attachAxis(timeAxis_);
        s->attachAxis(ratioAxis_);
    }
    draw(nullptr);
}

int SoilingChart::validPoints() const {
    return static_cast<int>(valid_->count());
}

int SoilingChart::invalidPoints() const {
    return static_cast<int>(invalid_->count());
}

void SoilingChart::clearLines() {
    for (QAbstractSeries* s : chart()->series()) {
        if (s == valid_ || s == invalid_) continue;
        chart()->removeSeries(s);
        delete s;
    }
    fittedLines_ = 0;
    cleaningMarks_ = 0;
}

void SoilingChart::draw(const soiling::Analysis* a) {
    clearLines();
    QList<QPointF> valid;
    QList<QPointF> invalid;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const auto widen = [&](double y) {
        low = std::min(low, y);
        high = std::max(high, y);
    };
    if (a != nullptr) {
        for (const soiling::DayValue& d : a->read.days) {
            if (!d.soilingRatio) continue;
            (d.valid ? valid : invalid)
                .append(QPointF(dayX(d.day, d.offsetSeconds), *d.soilingRatio));
            widen(*d.soilingRatio);
        }
    }
    valid_->replace(valid);
    invalid_->replace(invalid);
    if (a == nullptr || a->read.days.empty()) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(now - kMsPerDay),
                            QDateTime::fromMSecsSinceEpoch(now));
        ratioAxis_->setRange(kEmptyLow, kEmptyHigh);
        return;
    }
    for (const soiling::SoilingInterval& i : a->intervals) {
        if (!i.fitted) continue;
        auto* line = new QLineSeries(chart());
        line->setName(QStringLiteral("Fitted soiling rate"));
        line->setPen(QPen(kFitColor, kFitWidth));
        line->append(dayX(i.start, offsetOn(*a, i.start)), i.ratioAtStart);
        line->append(dayX(i.end, offsetOn(*a, i.end)), i.ratioAtEnd);
        widen(i.ratioAtStart);
        widen(i.ratioAtEnd);
        chart()->addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(ratioAxis_);
        keepOneLegendEntry(chart(), line, fittedLines_++ == 0);
    }
    if (!(low <= high)) {
        low = kEmptyLow;
        high = kEmptyHigh;
    }
    const double margin = std::max(high - low, kLeastSpan) * kMarginShare;
    ratioAxis_->setRange(low - margin, high + margin);
    ratioAxis_->applyNiceNumbers();
    for (const soiling::Cleaning& c : a->cleanings.cleanings) {
        auto* mark = new QLineSeries(chart());
        mark->setName(QStringLiteral("Cleaning"));
        mark->setPen(QPen(kCleaningColor, 1, Qt::DashLine));
        const qreal x = dayX(c.day, offsetOn(*a, c.day)) - kHalfDayMs;
        mark->append(x, ratioAxis_->min());
        mark->append(x, ratioAxis_->max());
        chart()->addSeries(mark);
        mark->attachAxis(timeAxis_);
        mark->attachAxis(ratioAxis_);
        keepOneLegendEntry(chart(), mark, cleaningMarks_++ == 0);
    }
    const auto& days = a->read.days;
    const qreal from = dayX(days.front().day, days.front().offsetSeconds) - kHalfDayMs;
    const qreal to = dayX(days.back().day, days.back().offsetSeconds) + kHalfDayMs;
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(from)),
                        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(to)));
    timeAxis_->setTickCount(std::clamp(static_cast<int>(days.size()) + 1, 2, kMostDateTicks));
}

}  // namespace nivo
