// A tool window's opening size: what it wants, bounded by the available area less the frame.
#include "ui/screen_fit.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

namespace nivo {
namespace {

TEST(ScreenFit, OpeningSizesWorkedOutByHand) {
    struct Case {
        const char* name;
        QSize wanted;
        QRect available;
        QSize fitted;
    };
    const QRect laptop(0, 0, 1366, 728);  // 1366 × 768 less a 40 px taskbar
    const Case cases[] = {
        {"fits as it is", {900, 520}, laptop, {900, 520}},
        {"too tall: the frame's room is kept", {900, 860}, laptop, {900, 680}},
        {"too wide and too tall", {1600, 900}, laptop, {1350, 680}},
        {"a desktop takes all of it", {900, 860}, QRect(0, 0, 1920, 1040), {900, 860}},
        {"a taskbar on top moves the area, not its size",
         {900, 860},
         QRect(0, 40, 1366, 728),
         {900, 680}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedOpeningSize(c.wanted, c.available), c.fitted) << c.name;
}

// A window sized by its content follows it as it grows, up to the screen; past that the content
// scrolls and the window stays inside.
TEST(ScreenFit, AWindowFollowsItsContentUpToTheScreenAndThenScrolls) {
    QWidget window;
    auto* content = new QWidget;
    content->setFixedSize(400, 300);
    scrollInsideScreen(window, content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(400, 300));

    const QRect available = window.screen()->availableGeometry();
    content->setFixedSize(500, available.height() * 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.width() >= 500; }));
    EXPECT_EQ(window.height(), available.height() - kFrameAllowance.height());
    EXPECT_GT(window.width(), 500) << "room for the scrollbar beside the content";
    const auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->isVisible(); }));
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());

    content->setFixedSize(450, 200);  // a shorter answer: the window shrinks with it
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(450, 200); }));
}

}  // namespace
}  // namespace nivo
