// The main window right after start-up, the output log and the left column's scrollbar.
#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <thread>
#include <vector>

#include "app/connection_state.h"
#include "app/main_window.h"
#include "tests/support/app_fixture.h"
#include "ui/button_groups.h"
#include "ui/log_sink.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

// Checks the state before any connection: Connect and Exit are the enabled actions, and the
// settings and measurement buttons are off.
TEST(MainWindowTest, StartsDisconnectedWithEmptyLog) {
    test::TestApp t;
    MainWindow& w = t.app().window();
    w.show();
    EXPECT_EQ(w.windowTitle(), "NIVO Configurator");
    // 860 × 680 at least, unless the screen has less room; never more than it has.
    const QRect available = w.screen()->availableGeometry();
    // The difference between frameGeometry() and size() is the window's decoration. Taking it off
    // the available area leaves the largest client size, which is what width() and height()
    // measure.
    const QSize room = available.size() - (w.frameGeometry().size() - w.size());
    EXPECT_GE(w.width(), std::min(kMainWidth, room.width()));
    EXPECT_GE(w.height(), std::min(kMainHeight, room.height()));
    EXPECT_TRUE(available.contains(w.frameGeometry()));
    EXPECT_TRUE(t.logText().isEmpty());
    // Asks whether the splash would show along with its window, which doesn't depend on the window
    // being on screen yet.
    EXPECT_TRUE(w.splash()->isVisibleTo(&w));
    EXPECT_EQ(w.splashLabel()->text(), kSplashStart);
    EXPECT_TRUE(w.actConnect()->isEnabled());
    EXPECT_FALSE(w.actReconnect()->isEnabled());
    EXPECT_FALSE(w.actDisconnect()->isEnabled());
    EXPECT_TRUE(w.actExit()->isEnabled());
    for (const auto* group :
         {&t.ctx().groups.settingsButtons(), &t.ctx().groups.measureButtons()}) {
        for (const GroupedButton& g : *group) {
            EXPECT_FALSE(g.button->isEnabled()) << g.button->text().toStdString();
            // The colour is checked apart from the enabled state, since a button could be disabled
            // and still carry its active colour.
            EXPECT_EQ(buttonColor(g.button), kDisabledColor) << g.button->text().toStdString();
        }
    }
}

// The version in the title row comes from the project version, with the title row's spacing;
// the window's icon is the program's artwork at every size the desktop theme gets.
TEST(MainWindowTest, TitleRowShowsTheProjectVersionAndTheWindowCarriesTheProgramIcon) {
    test::TestApp t;
    MainWindow& w = t.app().window();
    const QString versionText = QStringLiteral("  v") + QStringLiteral(NIVO_PROJECT_VERSION);
    const QList<QLabel*> labels = w.findChildren<QLabel*>();
    // Exactly one: the text must match in full, leading spaces included, and a second label with
    // the version would fail too.
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                            [&](const QLabel* l) { return l->text() == versionText; }),
              1);

    const QIcon icon = w.windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {48, 128, 256}) {
        // pixmap() can scale a larger image down, so the size must also be listed as one the icon
        // really has.
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size << " px";
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        // Fatal on a mismatch, because the pixel positions below are worked out from the expected
        // size.
        ASSERT_EQ(image.size(), QSize(size, size));
        // The tile is opaque in the middle and clear in the corners.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size << " px";
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size << " px";
    }
}

TEST(MainWindowTest, LogBoxStaysReadOnlyAndShowsItsLastLine) {
    test::TestApp t;
    MainWindow& w = t.app().window();
    w.show();
    // Enough lines to make the box scroll; if they fitted, value and maximum would both be 0 and
    // the scrollbar check would prove nothing.
    for (int i = 0; i < 200; ++i)
        t.ctx().log->write(QStringLiteral("line %1").arg(i));
    EXPECT_TRUE(w.logBox()->isReadOnly());
    // No wait here, unlike the test with several threads: lines written on the window's own thread
    // are expected in the box at once.
    EXPECT_EQ(t.logLines().size(), 200);
    EXPECT_EQ(t.logLines().back(), "line 199");
    QScrollBar* bar = w.logBox()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());

    // typing into the box changes nothing
    w.logBox()->setFocus();
    QTest::keyClicks(w.logBox(), "typed");
    EXPECT_EQ(t.logLines().back(), "line 199");
}

// Each writer tags its lines with its own number and a counter, as in "w2 17". Lines of different
// threads may interleave freely, but the counters of one thread must rise without a gap.
TEST(MainWindowTest, LinesFromSeveralThreadsArriveWholeAndInTheOrderEachWroteThem) {
    test::TestApp t;
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 250;
    std::vector<std::thread> writers;
    for (int w = 0; w < kThreads; ++w) {
        writers.emplace_back([&t, w] {
            for (int i = 0; i < kLinesEach; ++i) {
                t.ctx().log->write(QStringLiteral("w%1 %2").arg(w).arg(i));
            }
        });
    }
    // Written while the workers may still be running, so it can land anywhere among their lines;
    // the check below skips it.
    t.ctx().log->write(QStringLiteral("gui"));
    // Joined before the ASSERT: a failed one returns from the test, and destroying a joinable
    // std::thread ends the program.
    for (auto& th : writers)
        th.join();
    // qWaitFor runs the event loop while it waits, which lets lines from the other threads reach
    // the box. The total is 4 * 250 + 1 = 1001.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.logLines().size() == kThreads * kLinesEach + 1; }));

    std::vector<int> next(kThreads, 0);
    for (const QString& line : t.logLines()) {
        if (line == "gui") continue;
        const QStringList parts = line.split(' ');
        // Two lines run together or one torn apart would not split into two parts.
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        const int w = parts[0].mid(1).toInt();
        EXPECT_EQ(parts[1].toInt(), next[w]) << line.toStdString();
        // Continues from the number just read, so a gap is reported once: after 3, a 5 fails, but
        // the 6 behind it passes.
        next[w] = parts[1].toInt() + 1;
    }
}

TEST(MainWindowTest, LinesWrittenAfterTheWindowIsGoneAreDroppedQuietly) {
    std::shared_ptr<LogSink> sink;
    {
        test::TestApp t;
        // This shared pointer keeps the sink alive when the app and its window are destroyed at
        // the end of the block.
        sink = t.ctx().log;
    }
    // Tried from another thread and then from this one, as both kinds of writer can outlive the
    // window.
    std::thread([sink] { sink->write(QStringLiteral("late")); }).join();
    sink->write(QStringLiteral("late too"));
    // Nothing is kept for a box that is gone, and nothing was posted to fill it.
    EXPECT_EQ(sink->pendingLines(), 0U);
    // Delivers whatever may still be queued, so an event aimed at the destroyed box would show up
    // here.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sink->pendingLines(), 0U);
}

// Sets the left column's content to a fixed height and lets the window decide.
int contentHeightFor(MainWindow& w) {
    // Applies pending layout changes first; otherwise childrenRect() could report old positions.
    w.leftContent()->layout()->activate();
    const QRect r = w.leftContent()->childrenRect();
    // QRect::bottom() is top() + height() - 1, so this is one less than the height: 99 for content
    // 100 px high. A viewport greater than this value therefore holds the content.
    return r.bottom() - r.top();
}

TEST(MainWindowTest, LeftScrollbarShowsOnlyWhileContentIsTallerThanTheView) {
    test::TestApp t;
    MainWindow& w = t.app().window();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    w.resize(kMainWidth, 3000);
    // A resize may reach the viewport later, so the test waits for the new geometry before the
    // policy is worked out from it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.leftScroll()->viewport()->height() > contentHeightFor(w); }));
    w.autohideLeftScrollbar();
    EXPECT_EQ(w.leftScroll()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    w.resize(kMainWidth, 300);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.leftScroll()->viewport()->height() < contentHeightFor(w); }));
    // Called directly, so that the check doesn't hang on which event would trigger it.
    w.autohideLeftScrollbar();
    EXPECT_EQ(w.leftScroll()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

}  // namespace
}  // namespace nivo
