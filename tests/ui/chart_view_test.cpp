// The chart widget offscreen: it paints its curves where its layout puts them, its cross-hair
// follows the pointer over the plot and names the time there, leaves with the pointer, and a new
// plot size is told so that what was thinned to the old one can be drawn again.
#include "ui/chart/chart_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace nivo {
namespace {

constexpr int64_t kStart = 1'800'000'000'000;
constexpr int64_t kSpan = 60'000;
const QColor kCurve{0x1E, 0x88, 0xE5};
const QColor kCrossHair{0x75, 0x75, 0x75};

ChartData flatLine() {
    ChartData d;
    d.time = {QStringLiteral("Time"), kStart, kStart + kSpan, ChartTimeLabels::Clock};
    d.left.title = QStringLiteral("Value");
    ChartSeries s;
    s.name = QStringLiteral("Curve");
    s.color = kCurve;
    s.lineWidth = 2;
    s.runs = {{{double(kStart), 10}, {double(kStart + kSpan), 10}}};
    d.series.push_back(s);
    d.antialiased = false;
    return d;
}

void moveTo(ChartView& view, QPointF at, Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, held,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
}

class ChartViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_.resize(800, 400);
        view_.setData(flatLine());
        view_.showCrossHair(kCrossHair);
        view_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }
    ChartView view_{nullptr};
};

TEST_F(ChartViewTest, PaintsItsCurveWhereItsLayoutPutsIt) {
    const ChartLayout& l = view_.chartLayout();
    ASSERT_EQ(l.lines.size(), 1u);
    const QPointF start = l.lines[0][0].front();
    const QImage image = view_.grab().toImage();
    const int y = static_cast<int>(start.y());
    const int x = static_cast<int>(l.plot.center().x());
    EXPECT_EQ(image.pixelColor(x, y), kCurve);
    EXPECT_NE(image.pixelColor(x, static_cast<int>(l.plot.top()) + 5), kCurve);
}

TEST_F(ChartViewTest, TheCrossHairFollowsThePointerOverThePlotAndNamesTheTime) {
    QSignalSpy pointed(&view_, &ChartView::pointedAt);
    QSignalSpy outside(&view_, &ChartView::pointedOutside);
    const QRectF plot = view_.chartLayout().plot;
    const QPointF quarter(plot.left() + plot.width() / 4, plot.center().y());
    moveTo(view_, quarter);
    ASSERT_EQ(pointed.size(), 1);
    EXPECT_NEAR(pointed.at(0).at(0).toDouble(), double(kStart + kSpan / 4),
                double(kSpan) / plot.width());
    EXPECT_TRUE(view_.crossHairShown());
    // The dashed line is drawn at the pointer, across the plot.
    const QImage image = view_.grab().toImage();
    const auto dashesAt = [&](int x) {
        int dashes = 0;
        for (int y = static_cast<int>(plot.top()) + 1; y < plot.bottom(); ++y)
            dashes += image.pixelColor(x, y) == kCrossHair ? 1 : 0;
        return dashes;
    };
    const int x = static_cast<int>(quarter.x());
    EXPECT_GT(dashesAt(x), plot.height() / 2);
    EXPECT_EQ(dashesAt(x + 3), 0);

    // Beside the plot: gone, and said.
    moveTo(view_, QPointF(plot.left() / 2, plot.center().y()));
    EXPECT_EQ(outside.size(), 1);
    EXPECT_EQ(pointed.size(), 1);
    EXPECT_FALSE(view_.crossHairShown());
    moveTo(view_, quarter);
    EXPECT_TRUE(view_.crossHairShown());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view_, &leave);
    EXPECT_FALSE(view_.crossHairShown());
}

TEST_F(ChartViewTest, ANewPlotSizeIsToldAndLaidOut) {
    QSignalSpy resized(&view_, &ChartView::plotResized);
    const double before = view_.chartLayout().plot.width();
    view_.resize(1000, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !resized.isEmpty(); }));
    EXPECT_NEAR(view_.chartLayout().plot.width(), before + 200, 1.0);
}

// Without a cross-hair asked for, the pointer changes nothing, not even dragged over the plot.
TEST(ChartView, WithoutACrossHairThePointerIsNotFollowed) {
    ChartView view(nullptr);
    view.resize(800, 400);
    view.setData(flatLine());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy pointed(&view, &ChartView::pointedAt);
    moveTo(view, view.chartLayout().plot.center());
    moveTo(view, view.chartLayout().plot.center(), Qt::LeftButton);
    EXPECT_TRUE(pointed.isEmpty());
    EXPECT_FALSE(view.crossHairShown());
}

}  // namespace
}  // namespace nivo
