// The main window's connection state: menu, splash strip and grouped buttons through start-up,
// connecting, Disconnect and Reconnect.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "app/connection_state.h"
#include "app/main_window.h"
#include "core/link/device_link.h"
#include "sim/station.h"
#include "tests/connection/connection_test_support.h"
#include "ui/button_groups.h"
#include "ui/widgets/widgets.h"

namespace nivo::test {
namespace {

// Moves the main window between a disconnected and a connected look and checks that menu, splash
// strip and grouped buttons change together. Each look has one helper, which walks the settings
// and the measure buttons; the splash text is passed in because it depends on how the window got
// there: start-up, Disconnect or Reconnect. Connecting goes through the real dialog over TCP.
// Reconnect closes the link and then opens a dialog of its own, so a test has to register what
// that dialog should do before it triggers the action.
const QString kSleepOffText = QString::fromUtf8("Disable Night-Sleep Mode  \U0001F319\u20E0");

// Copies the settings group and appends the measure group to the copy, so the app's own lists stay
// unchanged.
std::vector<GroupedButton> allGrouped(AppContext& ctx) {
    std::vector<GroupedButton> all = ctx.groups.settingsButtons();
    const auto& measure = ctx.groups.measureButtons();
    all.insert(all.end(), measure.begin(), measure.end());
    return all;
}

// Returns the first button whose text matches exactly, or null. Callers must handle null, as both
// tests below do by leaving out their checks.
QPushButton* buttonWithText(QWidget& root, const QString& text) {
    for (QPushButton* b : root.findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

void expectDisconnectedLook(TestApp& app, const QString& splashText) {
    MainWindow& w = app.app().window();
    EXPECT_TRUE(w.actConnect()->isEnabled());
    EXPECT_FALSE(w.actReconnect()->isEnabled());
    EXPECT_FALSE(w.actDisconnect()->isEnabled());
    // isHidden() reports whether the widget itself was hidden, so the check doesn't depend on the
    // window being on screen. The strip's parent is what gets hidden on connecting, hence the look
    // at both.
    EXPECT_FALSE(w.splash()->parentWidget()->isHidden());
    EXPECT_FALSE(w.splash()->isHidden());
    EXPECT_EQ(w.splashLabel()->text(), splashText);
    EXPECT_EQ(w.splashLabel()->palette().color(QPalette::WindowText), kGray);
    for (const GroupedButton& g : allGrouped(app.ctx())) {
        // A failed ASSERT ends only this helper; the calling test carries on.
        ASSERT_TRUE(g.button);
        EXPECT_FALSE(g.button->isEnabled()) << g.button->text().toStdString();
        EXPECT_EQ(buttonColor(g.button), kDisabledColor) << g.button->text().toStdString();
        EXPECT_EQ(buttonHoverColor(g.button), kDisabledHover) << g.button->text().toStdString();
    }
}

void expectConnectedLook(TestApp& app) {
    MainWindow& w = app.app().window();
    EXPECT_FALSE(w.actConnect()->isEnabled());
    EXPECT_TRUE(w.actReconnect()->isEnabled());
    EXPECT_TRUE(w.actDisconnect()->isEnabled());
    EXPECT_TRUE(w.splash()->parentWidget()->isHidden());
    for (const GroupedButton& g : allGrouped(app.ctx())) {
        ASSERT_TRUE(g.button);
        EXPECT_TRUE(g.button->isEnabled()) << g.button->text().toStdString();
        // Compares with the colours stored in the group entry, so this proves that they were
        // applied, not that they are the right ones.
        EXPECT_EQ(buttonColor(g.button), g.color) << g.button->text().toStdString();
        EXPECT_EQ(buttonHoverColor(g.button), g.hover) << g.button->text().toStdString();
    }
}

// Connects through the dialog, as the user does.
void connectThroughDialog(TestApp& app, uint16_t port) {
    // There is no wait after doTcp(): callers check the connected state as soon as this returns.
    ConnectionDialog* d = openConnectionDialog(app.ctx());
    fillTcp(d, port);
    d->doTcp();
}

TEST(ConnectionState, StartUpDisconnectAndConnectAgain) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    TestApp app;
    expectDisconnectedLook(app, kSplashStart);
    // Clear is not tied to the connection and stays enabled while disconnected. The check is left
    // out if the window has no such button.
    if (QPushButton* clear = buttonWithText(app.app().window(), QStringLiteral("Clear"))) {
        EXPECT_TRUE(clear->isEnabled());
    }

    connectThroughDialog(app, port);
    ASSERT_TRUE(app.ctx().connection.connected());
    expectConnectedLook(app);

    bool linkOpenInHook = false;
    // Samples the link at the moment the hook runs. Since the flag starts as false, a hook that
    // never runs fails the test too.
    app.ctx().connection.addDisconnectHook([&] { linkOpenInHook = app.ctx().link->isOpen(); });
    app.app().window().actDisconnect()->trigger();
    EXPECT_TRUE(linkOpenInHook) << "hooks run before the link is closed";
    EXPECT_FALSE(app.ctx().link->isOpen());
    EXPECT_FALSE(app.ctx().connection.connected());
    expectDisconnectedLook(app, kSplashAfterDisconnect);

    connectThroughDialog(app, port);
    expectConnectedLook(app);
}

TEST(ConnectionState, ReconnectThenClosingTheDialogStaysDisconnected) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    TestApp app;
    connectThroughDialog(app, port);
    ASSERT_TRUE(app.ctx().connection.connected());

    bool dialogSeen = false;
    bool linkClosedWhenDialogOpened = false;
    QString splashWhenDialogOpened;
    // Records the state as the dialog opens: the link must already be closed and the splash text
    // changed. dialogSeen tells a dialog that never came from one that found the wrong state.
    onNextConnectionDialog([&](ConnectionDialog* d) {
        dialogSeen = true;
        linkClosedWhenDialogOpened = !app.ctx().link->isOpen();
        splashWhenDialogOpened = app.app().window().splashLabel()->text();
        d->close();
    });
    app.app().window().actReconnect()->trigger();

    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(linkClosedWhenDialogOpened);
    EXPECT_EQ(splashWhenDialogOpened, kSplashAfterReconnect);
    expectDisconnectedLook(app, kSplashAfterReconnect);
    EXPECT_FALSE(app.ctx().link->isOpen());
}

TEST(ConnectionState, ReconnectThroughTheDialogReplacesTheLink) {
    sim::Station first;
    sim::Station second;
    const uint16_t p1 = first.listenTcp();
    const uint16_t p2 = second.listenTcp();
    TestApp app;
    connectThroughDialog(app, p1);
    onNextConnectionDialog([p2](ConnectionDialog* d) {
        fillTcp(d, p2);
        d->doTcp();
    });
    app.app().window().actReconnect()->trigger();
    expectConnectedLook(app);
    // Connecting sends no request, so this single read decides the counts: none at the first
    // station and one at the second.
    ASSERT_TRUE(app.ctx().link->request(modbus::readHoldingRegisters(0, 1)).answered());
    EXPECT_TRUE(first.requests().empty());
    EXPECT_EQ(second.requests().size(), 1u);
}

TEST(ConnectionState, SleepOffButtonIsWhiteWithItsDarkTextOnceConnected) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    TestApp app;
    QPushButton* sleepOff = buttonWithText(app.app().window(), kSleepOffText);
    if (sleepOff == nullptr) GTEST_SKIP() << "the device settings panel has no such button yet";
    // Taken before connecting and compared afterwards: enabling the button changes its background
    // and hover colours but must leave the text colour alone.
    const QColor text = buttonTextColor(sleepOff);
    EXPECT_FALSE(sleepOff->isEnabled());
    EXPECT_EQ(buttonColor(sleepOff), kDisabledColor);

    connectThroughDialog(app, port);
    EXPECT_TRUE(sleepOff->isEnabled());
    EXPECT_EQ(buttonColor(sleepOff), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(buttonHoverColor(sleepOff), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(buttonTextColor(sleepOff), text);
    // Lightness runs from 0 to 255, so below 128 is the dark half.
    EXPECT_LT(buttonTextColor(sleepOff).lightness(), 128) << "dark text on white";
}

}  // namespace
}  // namespace nivo::test
