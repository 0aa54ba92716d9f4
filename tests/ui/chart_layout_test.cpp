// The chart's layout, without a window: at any size everything sits inside the chart and no label
// covers another; points, ticks and marks land where their axes put them; ticks are round and
// labelled for their axis; the time under a pixel is read back from the same layout.
#include "ui/chart/chart_layout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <cmath>
#include <limits>
#include <string>

namespace nivo {
namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kStart = 1'800'000'000'000;  // some day in 2027
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPixel = 1e-6;

QFontMetricsF metrics() {
    return QFontMetricsF(QApplication::font());
}

// A trend-like chart: two curves on the left, one on the right, dots and lines as marks.
ChartData sample(int64_t span, int64_t start = kStart) {
    ChartData d;
    d.time = {QStringLiteral("Time"), start, start + span, ChartTimeLabels::Clock};
    d.left.title = QStringLiteral("Irradiance (W/m²)");
    d.right = ChartValueAxis{QStringLiteral("Soiling ratio")};
    const auto curve = [&](const char* name, ChartSide side, double low, double high) {
        ChartSeries s;
        s.name = QString::fromUtf8(name);
        s.color = Qt::blue;
        s.side = side;
        s.lineWidth = 2;
        s.runs = {{{double(start), low}, {double(start + span / 3), high}},
                  {{double(start + span / 2), high}, {double(start + span), low}}};
        return s;
    };
    d.series = {curve("Clean irradiance", ChartSide::Left, 880, 960),
                curve("Soiled irradiance", ChartSide::Left, 850, 930),
                curve("Soiling ratio", ChartSide::Right, 0.96, 0.97)};
    d.marks = {{QStringLiteral("Failed reads"),
                Qt::red,
                ChartMarkShape::Dot,
                Qt::SolidLine,
                6,
                {start + span / 4}},
               {{}, Qt::black, ChartMarkShape::Line, Qt::SolidLine, 1, {start + span / 2}}};
    return d;
}

bool inside(const QRectF& outer, const QRectF& r) {
    return r.left() >= outer.left() - kPixel && r.right() <= outer.right() + kPixel &&
           r.top() >= outer.top() - kPixel && r.bottom() <= outer.bottom() + kPixel;
}

bool overlap(const QRectF& a, const QRectF& b) {
    return a.intersected(b).width() > kPixel && a.intersected(b).height() > kPixel;
}

TEST(ChartLayout, AtAnySizeEverythingSitsInsideAndNoLabelCoversAnother) {
    // Two axes over five minutes, and one over two days from a local midnight: its labels, with
    // the date, the widest, and ticks at both ends of the plot.
    const int64_t midnight = QDateTime(QDate(2027, 1, 15), QTime(0, 0)).toMSecsSinceEpoch();
    ChartData oneAxis = sample(2 * kDay, midnight);
    oneAxis.right.reset();
    oneAxis.series.pop_back();
    const ChartData charts[] = {sample(5 * kMinute), oneAxis};
    for (const QSizeF size :
         {QSizeF(1366, 700), QSizeF(900, 520), QSizeF(640, 400), QSizeF(420, 260)}) {
        for (const ChartData& data : charts) {
            const std::string at = std::to_string(int(size.width())) + "x" +
                                   std::to_string(int(size.height())) +
                                   (data.right ? ", two axes" : ", one axis");
            const ChartLayout l = layoutChart(data, size, metrics());
            EXPECT_TRUE(inside(l.area, l.plot)) << at;
            EXPECT_GT(l.plot.width(), size.width() / 2) << at;
            EXPECT_GT(l.plot.height(), size.height() / 3) << at;
            std::vector<QRectF> boxes;
            for (const ChartLaidAxis* axis : {&l.time, &l.left, l.right ? &*l.right : nullptr}) {
                if (axis == nullptr) continue;
                // A value axis has its ends; a crowded time axis may have room for one label.
                ASSERT_GE(axis->ticks.size(), axis == &l.time ? 1u : 2u) << at;
                for (const ChartTick& t : axis->ticks) {
                    EXPECT_TRUE(inside(l.area, t.labelBox)) << at << " " << t.label.toStdString();
                    EXPECT_FALSE(overlap(t.labelBox, l.plot)) << at << " " << t.label.toStdString();
                    boxes.push_back(t.labelBox);
                }
            }
            // Every curve and the failures; no line marks.
            ASSERT_EQ(l.legend.size(), data.series.size() + 1) << at;
            for (const ChartLegendEntry& e : l.legend) {
                for (const QRectF& r : {e.swatch, e.text}) {
                    EXPECT_TRUE(inside(l.area, r)) << at << " " << e.name.toStdString();
                    EXPECT_FALSE(overlap(r, l.plot)) << at << " " << e.name.toStdString();
                    boxes.push_back(r);
                }
            }
            for (const QRectF& r : {l.timeTitle, l.leftTitle, l.rightTitle}) {
                if (r.isEmpty()) continue;  // no right axis
                EXPECT_TRUE(inside(l.area, r)) << at;
                boxes.push_back(r);
            }
            for (std::size_t i = 0; i < boxes.size(); ++i)
                for (std::size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(overlap(boxes[i], boxes[j])) << at << " boxes " << i << ", " << j;
        }
    }
}

TEST(ChartLayout, PointsTicksAndMarksLandWhereTheirAxesPutThem) {
    const int64_t span = 5 * kMinute;
    ChartData d = sample(span);
    d.series[0].runs[0].push_back({double(kStart + span / 4), kNaN});  // no good value: skipped
    const ChartLayout l = layoutChart(d, QSizeF(900, 520), metrics());

    // Each run its own line, none across the gap between runs; the NaN left out.
    ASSERT_EQ(l.lines[0].size(), 2u);
    EXPECT_EQ(l.lines[0][0].size(), 2);
    EXPECT_TRUE(l.markers[0].empty());  // a line without markers
    // The span's ends are the plot's; a tick's value is at its pixel on either axis.
    EXPECT_NEAR(l.lines[0][0].front().x(), l.plot.left(), kPixel);
    EXPECT_NEAR(l.lines[0][1].back().x(), l.plot.right(), kPixel);
    EXPECT_EQ(l.time.range.low, double(kStart));
    EXPECT_EQ(l.time.range.high, double(kStart + span));
    for (const ChartLaidAxis* axis : {&l.left, &*l.right}) {
        EXPECT_NEAR(axis->ticks.front().pixel, l.plot.bottom(), kPixel);
        EXPECT_NEAR(axis->ticks.back().pixel, l.plot.top(), kPixel);
        for (std::size_t i = 1; i < axis->ticks.size(); ++i)
            EXPECT_LT(axis->ticks[i].pixel, axis->ticks[i - 1].pixel);
    }
    const auto yOn = [&](const ChartLaidAxis& axis, double value) {
        const double share = (value - axis.range.low) / (axis.range.high - axis.range.low);
        return l.plot.bottom() - share * l.plot.height();
    };
    EXPECT_NEAR(l.lines[0][0].front().y(), yOn(l.left, 880), kPixel);
    // The ratio is drawn on its own axis, the right one.
    EXPECT_NEAR(l.lines[2][0].front().y(), yOn(*l.right, 0.96), kPixel);
    EXPECT_LE(l.right->range.low, 0.96);
    EXPECT_GE(l.right->range.high, 0.97);
    EXPECT_LT(l.right->range.high, 1.1);
    EXPECT_LE(l.left.range.low, 850);
    EXPECT_GE(l.left.range.high, 960);
    for (std::size_t i = 1; i < l.time.ticks.size(); ++i)
        EXPECT_GT(l.time.ticks[i].pixel, l.time.ticks[i - 1].pixel);

    // Marks at their moment, dots low in the plot; a mark outside the span is not drawn.
    ASSERT_EQ(l.marks.size(), 2u);
    ASSERT_EQ(l.marks[1].size(), 1u);
    EXPECT_NEAR(l.marks[1][0], l.plot.center().x(), kPixel);
    EXPECT_GT(l.dotY, l.plot.center().y());
    EXPECT_LT(l.dotY, l.plot.bottom());
    d.marks[1].atMsecs = {kStart - 1, kStart + span + 1};
    EXPECT_TRUE(layoutChart(d, QSizeF(900, 520), metrics()).marks[1].empty());

    // The time under a pixel, read back; nothing beside the plot.
    EXPECT_NEAR(*timeAtPixel(l, l.plot.left()), double(kStart), 1e-3);
    EXPECT_NEAR(*timeAtPixel(l, l.plot.right()), double(kStart + span), 1e-3);
    EXPECT_NEAR(*timeAtPixel(l, l.marks[1][0]), double(kStart + span / 2), 1e-3);
    EXPECT_FALSE(timeAtPixel(l, l.plot.left() - 1));
    EXPECT_FALSE(timeAtPixel(l, l.plot.right() + 1));
}

TEST(ChartLayout, TicksAreRoundAndLabelledForTheirAxis) {
    struct Case {
        const char* name;
        int64_t span;
        ChartTimeLabels labels;
        QString format;
    };
    const Case cases[] = {
        {"a minute", kMinute, ChartTimeLabels::Clock, QStringLiteral("HH:mm:ss")},
        {"an hour", kHour, ChartTimeLabels::Clock, QStringLiteral("HH:mm")},
        {"two days", 2 * kDay, ChartTimeLabels::Clock, QStringLiteral("MM-dd HH:mm")},
        {"two days by date", 2 * kDay, ChartTimeLabels::Dates, QStringLiteral("MMM d")},
        {"a month by date", 30 * kDay, ChartTimeLabels::Dates, QStringLiteral("MMM d")},
    };
    for (const Case& c : cases) {
        ChartData d = sample(c.span);
        d.time.labels = c.labels;
        const ChartLayout l = layoutChart(d, QSizeF(900, 520), metrics());
        ASSERT_FALSE(l.time.ticks.empty()) << c.name;
        if (c.labels == ChartTimeLabels::Dates) {
            EXPECT_GE(l.time.step, double(kDay)) << c.name;
        }
        for (const ChartTick& t : l.time.ticks) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<int64_t>(t.at));
            EXPECT_EQ(t.label, at.toString(c.format)) << c.name;
            if (c.labels == ChartTimeLabels::Dates) {
                EXPECT_EQ(at.time(), QTime(0, 0)) << c.name << " " << t.label.toStdString();
            }
        }
    }

    // Labels show the decimals their step needs, or the least the axis asks for.
    ChartData d = sample(kHour);
    const ChartLayout plain = layoutChart(d, QSizeF(900, 520), metrics());
    for (const ChartTick& t : plain.left.ticks)
        EXPECT_FALSE(t.label.contains(QLatin1Char('.'))) << t.label.toStdString();
    d.left.leastDecimals = 3;
    for (const ChartTick& t : layoutChart(d, QSizeF(900, 520), metrics()).left.ticks)
        EXPECT_EQ(t.label, QString::number(t.at, 'f', 3));
    // A taller chart has room for more ticks, a short one still has its ends.
    const std::size_t tall = layoutChart(d, QSizeF(900, 1000), metrics()).left.ticks.size();
    const std::size_t low = layoutChart(d, QSizeF(900, 200), metrics()).left.ticks.size();
    EXPECT_GT(tall, low);
    EXPECT_GE(low, 2u);

    // An axis whose curves draw nothing is scaled to the range it gives for that.
    d.series.clear();
    d.left.emptyLow = 0.9;
    d.left.emptyHigh = 1.0;
    const ChartLaidAxis empty = layoutChart(d, QSizeF(900, 520), metrics()).left;
    EXPECT_NEAR(empty.range.low, 0.9, 1e-9);
    EXPECT_NEAR(empty.range.high, 1.0, 1e-9);
    d.left = ChartValueAxis{};
    const ChartLaidAxis unit = layoutChart(d, QSizeF(900, 520), metrics()).left;
    EXPECT_EQ(unit.range.low, 0.0);
    EXPECT_EQ(unit.range.high, 1.0);
}

}  // namespace
}  // namespace nivo
