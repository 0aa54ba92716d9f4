// The main window's connection state: menu, splash strip and grouped buttons through start-up,
// connecting, Disconnect and Reconnect.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "app/connection_state.h"
#include "app/main_window.h"
#include "device/device_link.h"
#include "sim/station.h"
#include "tests/connection/connection_test_support.h"
#include "ui/button_groups.h"
#include "ui/widgets.h"

namespace nivo::test {
namespace {

const QString kSleepOffText = QString::fromUtf8("Disable Night-Sleep Mode  \U0001F319\u20E0");

std::vector<GroupedButton> allGrouped(AppContext& ctx) {
    std::vector<GroupedButton> all = ctx.groups.settings_buttons();
    const auto& measure = ctx.groups.measure_buttons();
    all.insert(all.end(), measure.begin(), measure.end());
    return all;
}

QPushButton* buttonWithText(QWidget& root, const QString& text) {
    for (QPushButton* b : root.findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

void expectDisconnectedLook(TestApp& app, const QString& splash_text) {
    MainWindow& w = app.app().window();
    EXPECT_TRUE(w.actConnect->isEnabled());
    EXPECT_FALSE(w.actReconnect->isEnabled());
    EXPECT_FALSE(w.actDisconnect->isEnabled());
    EXPECT_FALSE(w.splash->parentWidget()->isHidden());
    EXPECT_FALSE(w.splash->isHidden());
    EXPECT_EQ(w.splashLabel->text(), splash_text);
    EXPECT_EQ(w.splashLabel->palette().color(QPalette::WindowText), kGray);
    for (const GroupedButton& g : allGrouped(app.ctx())) {
        ASSERT_TRUE(g.button);
        EXPECT_FALSE(g.button->isEnabled()) << g.button->text().toStdString();
        EXPECT_EQ(buttonColor(g.button), _DISABLED_COLOR) << g.button->text().toStdString();
        EXPECT_EQ(buttonHoverColor(g.button), _DISABLED_HOVER) << g.button->text().toStdString();
    }
}

void expectConnectedLook(TestApp& app) {
    MainWindow& w = app.app().window();
    EXPECT_FALSE(w.actConnect->isEnabled());
    EXPECT_TRUE(w.actReconnect->isEnabled());
    EXPECT_TRUE(w.actDisconnect->isEnabled());
    EXPECT_TRUE(w.splash->parentWidget()->isHidden());
    for (const GroupedButton& g : allGrouped(app.ctx())) {
        ASSERT_TRUE(g.button);
        EXPECT_TRUE(g.button->isEnabled()) << g.button->text().toStdString();
        EXPECT_EQ(buttonColor(g.button), g.color) << g.button->text().toStdString();
        EXPECT_EQ(buttonHoverColor(g.button), g.hover) << g.button->text().toStdString();
    }
}

// Connects through the dialog, as the user does.
void connectThroughDialog(TestApp& app, uint16_t port) {
    ConnectionDialog* d = open_connection_dialog(app.ctx());
    fillTcp(d, port);
    d->do_tcp();
}

TEST(ConnectionState, StartUpDisconnectAndConnectAgain) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    TestApp app;
    expectDisconnectedLook(app, kSplashStart);
    if (QPushButton* clear = buttonWithText(app.app().window(), QStringLiteral("Clear"))) {
        EXPECT_TRUE(clear->isEnabled());
    }

    connectThroughDialog(app, port);
    ASSERT_TRUE(app.ctx().connection.connected());
    expectConnectedLook(app);

    bool link_open_in_hook = false;
    app.ctx().connection.addDisconnectHook([&] { link_open_in_hook = app.ctx().link->isOpen(); });
    app.app().window().actDisconnect->trigger();
    EXPECT_TRUE(link_open_in_hook) << "hooks run before the link is closed";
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

    bool dialog_seen = false;
    bool link_closed_when_dialog_opened = false;
    QString splash_when_dialog_opened;
    onNextConnectionDialog([&](ConnectionDialog* d) {
        dialog_seen = true;
        link_closed_when_dialog_opened = !app.ctx().link->isOpen();
        splash_when_dialog_opened = app.app().window().splashLabel->text();
        d->close();
    });
    app.app().window().actReconnect->trigger();

    EXPECT_TRUE(dialog_seen);
    EXPECT_TRUE(link_closed_when_dialog_opened);
    EXPECT_EQ(splash_when_dialog_opened, kSplashAfterReconnect);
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
        d->do_tcp();
    });
    app.app().window().actReconnect->trigger();
    expectConnectedLook(app);
    ASSERT_TRUE(app.ctx().link->readHoldingRegisters(0, 1).answered());
    EXPECT_TRUE(first.requests().empty());
    EXPECT_EQ(second.requests().size(), 1u);
}

TEST(ConnectionState, SleepOffButtonIsWhiteWithItsDarkTextOnceConnected) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    TestApp app;
    QPushButton* sleep_off = buttonWithText(app.app().window(), kSleepOffText);
    if (sleep_off == nullptr) GTEST_SKIP() << "the device settings panel has no such button yet";
    const QColor text = buttonTextColor(sleep_off);
    EXPECT_FALSE(sleep_off->isEnabled());
    EXPECT_EQ(buttonColor(sleep_off), _DISABLED_COLOR);

    connectThroughDialog(app, port);
    EXPECT_TRUE(sleep_off->isEnabled());
    EXPECT_EQ(buttonColor(sleep_off), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(buttonHoverColor(sleep_off), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(buttonTextColor(sleep_off), text);
    EXPECT_LT(buttonTextColor(sleep_off).lightness(), 128) << "dark text on white";
}

}  // namespace
}  // namespace nivo::test
