// The device settings, Modbus configuration and normalization panels: their grouped buttons,
// the firmware read and the configuration write, against the station simulator over TCP.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "commands/device_settings_panel.h"
#include "commands/modbus_config_panel.h"
#include "commands/normalization_panel.h"
#include "core/link/device_link.h"
#include "tests/commands/command_fixture.h"
#include "tests/support/hostile_texts.h"
#include "ui/button_groups.h"
#include "ui/widgets/widgets.h"

namespace nivo::test {
namespace {

using namespace std::chrono_literals;

// Presses the buttons of three panels, or calls the functions behind them, and compares what comes
// out in three places: the message boxes recorded by app.popups(), the open command dialogs and
// the request log of the station. The fixture hands each test an app that is already connected, so
// the grouped buttons start enabled. Accepted input shows up as a dialog and one logged request,
// refused input as one "Input Error" box with neither dialog nor request. The boxes and the
// request log pile up over a test, so a loop has to clear what it counts per round.
class SettingsPanelsTest : public CommandTest {};

TEST_F(SettingsPanelsTest, SettingsGroupHoldsTheNineButtonsWithTheirColours) {
    auto& dev = app.app().deviceSettings();
    auto& cfg = app.app().modbusConfig();
    auto& norm = app.app().normalization();
    struct Expected {
        QPushButton* button;
        QColor color;
        QColor hover;
    };
    // The rows follow the order of the settings group, because the loop below pairs them by index.
    // A button added to the group needs its row at the same position here.
    const Expected expected[] = {
        {dev.modbusOnlyButton(), QColor(0xFF, 0x8C, 0x00), QColor(0xCC, 0x70, 0x00)},
        {dev.cellularOnlyButton(), QColor(0x00, 0xBC, 0xD4), QColor(0x00, 0x97, 0xA7)},
        {dev.sleepOnButton(), QColor(0x1a, 0x1a, 0x1a), QColor(0x33, 0x33, 0x33)},
        {dev.sleepOffButton(), QColor(0xFF, 0xFF, 0xFF), QColor(0xE0, 0xE0, 0xE0)},
        {dev.fwButton(), kThemeBlue, kThemeBlueHover},
        {cfg.writeConfigButton(), kThemeBlue, kThemeBlueHover},
        {norm.autoNormButton(), kThemeBlue, kThemeBlueHover},
        {norm.updateCButton(), kThemeBlue, kThemeBlueHover},
        {norm.updateDButton(), kThemeBlue, kThemeBlueHover},
    };
    const auto& group = ctx().groups.settingsButtons();
    // Stops the test on a length mismatch; without it a longer group would make the loop read past
    // the end of the table.
    ASSERT_EQ(group.size(), std::size(expected));
    for (size_t i = 0; i < group.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(group[i].button, expected[i].button);
        // Connected in SetUp: every button shows its active colours.
        EXPECT_TRUE(expected[i].button->isEnabled());
        EXPECT_EQ(buttonColor(expected[i].button), expected[i].color);
        EXPECT_EQ(buttonHoverColor(expected[i].button), expected[i].hover);
    }
    // The table has no column for text colour, so the white button is checked on its own: its text
    // has to be near black to stay readable on 0xFFFFFF.
    EXPECT_EQ(buttonTextColor(dev.sleepOffButton()), QColor(0x11, 0x11, 0x11));
    EXPECT_EQ(dev.sleepOffButton()->text(), QString::fromUtf8("Disable Night-Sleep Mode  🌙⃠"));

    // With menus that can't be typed into, the form can only offer listed rates and frames. The
    // defaults checked here are the values the write test further down expects on the wire.
    EXPECT_FALSE(cfg.baudRateVar()->isEditable());
    EXPECT_FALSE(cfg.frameVar()->isEditable());
    EXPECT_EQ(cfg.baudrateText(), "19200");
    EXPECT_EQ(cfg.frameText(), "8-E-1");
    EXPECT_EQ(cfg.slaveEntry()->text(), "42");
    // Typing in the entry has to reach the shared field, because onWriteConfig() takes the slave
    // address from that field and not from a value passed in.
    cfg.slaveEntry()->setText("17");
    EXPECT_EQ(ctx().fields.get(Field::slaveAddr), "17");
}

TEST_F(SettingsPanelsTest, SettingsButtonsStartCommands) {
    auto& dev = app.app().deviceSettings();
    QTest::mouseClick(dev.sleepOffButton(), Qt::LeftButton);
    ASSERT_EQ(openDialogs(), 1u);
    // The dialog is looked up as a child of the main window. The count of one just before makes
    // sure that the one found belongs to this click.
    const auto d = track(app.app().window().findChild<CommandDialog*>());
    ASSERT_RESULT(d, "\u2714", "Success", "Successfully sent Night Sleep OFF command.");
    ASSERT_EQ(station.requests().size(), 1u);
    EXPECT_EQ(station.requests()[0].address, 48);
    // Switching night sleep off is a write of the single word 0 to register 48.
    EXPECT_EQ(station.requests()[0].words, std::vector<uint16_t>{0});
}

TEST_F(SettingsPanelsTest, FirmwareVersionOfANewAndAnOldStation) {
    auto& dev = app.app().deviceSettings();
    QTest::mouseClick(dev.fwButton(), Qt::LeftButton);
    ASSERT_EQ(app.popups().boxes.size(), 1u);
    EXPECT_EQ(app.popups().boxes[0].kind, "info");
    EXPECT_EQ(app.popups().boxes[0].title, "Firmware Version");
    EXPECT_EQ(app.popups().boxes[0].message, "Current firmware version: 40");
    EXPECT_EQ(ctx().reader.failures(), 0);
    EXPECT_TRUE(app.logLines().contains("Retrieving current FW version..."));

    auto cfg = station.config();
    // The copy is changed and put back whole, so the station's other settings stay as they were.
    // With no firmware value the read fails, and the panel has one text for both an old station
    // and a time-out.
    cfg.firmware = std::nullopt;
    station.setConfig(cfg);
    dev.onGetFw();
    ASSERT_EQ(app.popups().boxes.size(), 2u);
    EXPECT_EQ(app.popups().boxes[1].title, "Firmware Version");
    EXPECT_EQ(app.popups().boxes[1].message, "Old FW version (<v37) or TIMEOUT");
    EXPECT_EQ(ctx().reader.failures(), 1);
    EXPECT_EQ(ctx().reader.tries(), 0);
    EXPECT_EQ(app.logLines().count("Retrieving current FW version..."), 2);
    const auto reqs = station.requests();
    // The log was not cleared in between, so two requests mean one for each read: the failed one
    // was not sent again.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].address, 51);
    EXPECT_EQ(reqs[1].count, 1);
}

TEST_F(SettingsPanelsTest, WriteConfigSendsTheBlockAndLeavesTheLinkAlone) {
    auto& cfg = app.app().modbusConfig();
    QTest::mouseClick(cfg.writeConfigButton(), Qt::LeftButton);
    const auto d = track(app.app().window().findChild<CommandDialog*>());
    ASSERT_RESULT(d, "\u2714", "Success", "Successfully sent Modbus Config command.");
    QTest::mouseClick(d->okButton(), Qt::LeftButton);
    auto reqs = station.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].function, 0x10);
    EXPECT_EQ(reqs[0].address, 40);
    // One Write Multiple Registers request fills registers 40 to 44: slave address 42, baud rate
    // 19200, frame code 4 for "8-E-1", then 100 and the apply code. The order of the words is the
    // register order, so a swap here would put a value in the wrong register.
    EXPECT_EQ(reqs[0].words, (std::vector<uint16_t>{42, 19200, 4, 100, station::kConfigApplyCode}));

    // The form is the station's, not the connection's.
    EXPECT_EQ(ctx().link->slaveId(), "42");
    EXPECT_TRUE(ctx().link->isOpen());
    // An answered read right after the write shows that the open link still works and still
    // addresses unit 42.
    app.app().deviceSettings().onGetFw();
    reqs = station.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].unit, 42);
    EXPECT_EQ(reqs[1].outcome, sim::kOutcomeAnswered);
}

// One pair of texts with its expected outcome. The frame is no column, since each row is sent with
// "8-E-1".
struct HostileCase {
    const char* slave;
    const char* baud;
    const char* message;  // nullptr: accepted and sent
};

TEST_F(SettingsPanelsTest, HostileConfigInputIsRejectedBeforeAnyTraffic) {
    // The rows mark where parsing ends and range checking begins. "-1" is a number and so gets the
    // range message, while "1e2", "0x11" and the Arabic-Indic digit are no numbers at all. Spaces
    // around the digits and a plus sign are accepted. For the baud rate, 12345 parses but is
    // refused, whereas 14400 goes through.
    const HostileCase cases[] = {
        {"", "19200", "Slave Address must be a number."},
        {"abc", "19200", "Slave Address must be a number."},
        {"0", "19200", "Slave Address must be between 1 and 255."},
        {"256", "19200", "Slave Address must be between 1 and 255."},
        {"-1", "19200", "Slave Address must be between 1 and 255."},
        {" 17 ", "19200", nullptr},
        {"+17", "19200", nullptr},
        {"1e2", "19200", "Slave Address must be a number."},
        {"0x11", "19200", "Slave Address must be a number."},
        {"\u0663", "19200", "Slave Address must be a number."},
        {"17", "", "Invalid baud rate."},
        {"17", "9600.0", "Invalid baud rate."},
        {"17", "12345", "Baud rate 12345 is not compatible."},
        {"17", "14400", nullptr},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(std::string(c.slave) + " / " + c.baud);
        // Both records are emptied for each row, so the checks for one box or one request count
        // this row alone.
        station.clearRequests();
        app.popups().boxes.clear();
        const auto d = track(sendModbusConfig(ctx(), QString::fromUtf8(c.slave),
                                              QString::fromUtf8(c.baud), "8-E-1"));
        if (c.message != nullptr) {
            EXPECT_TRUE(d.isNull());
            EXPECT_EQ(openDialogs(), 0u);
            ASSERT_EQ(app.popups().boxes.size(), 1u);
            EXPECT_EQ(app.popups().boxes[0].kind, "info");
            EXPECT_EQ(app.popups().boxes[0].title, "Input Error");
            EXPECT_EQ(app.popups().boxes[0].message, QString::fromUtf8(c.message));
            EXPECT_TRUE(station.requests().empty());
            continue;
        }
        EXPECT_TRUE(app.popups().boxes.empty());
        ASSERT_RESULT(d, "\u2714", "Success", "Successfully sent Modbus Config command.");
        ASSERT_EQ(station.requests().size(), 1u);
        // The accepted rows all spell 17 in some way, so the word sent must be 17, without the
        // spaces or the sign.
        EXPECT_EQ(station.requests()[0].words[0], 17);
        EXPECT_EQ(station.requests()[0].words[1], QString::fromUtf8(c.baud).toInt());
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        // The dialog may need the event loop to go away. If it were still there, a refused row
        // such as "1e2", which follows "+17", would count it as its own.
        EXPECT_TRUE(QTest::qWaitFor([&] { return openDialogs() == 0; }, 2000));
    }
}

// Every hostile text in the slave address and the baud rate is refused before any traffic
// (the two option menus can only offer their lists, but the checks don't rely on that).
TEST_F(SettingsPanelsTest, HostileSlaveAddressAndBaudTexts) {
    // Clears the boxes for each call but leaves dialogs, requests and the log to the checks after
    // the loop. A failed ASSERT in here leaves only this lambda, so the remaining texts are still
    // tried.
    const auto refused = [&](const QString& slave, const QString& baud, const QString& message) {
        app.popups().boxes.clear();
        const auto d = track(sendModbusConfig(ctx(), slave, baud, "8-E-1"));
        EXPECT_TRUE(d.isNull());
        ASSERT_EQ(app.popups().boxes.size(), 1u);
        EXPECT_EQ(app.popups().boxes[0].title, "Input Error");
        EXPECT_EQ(app.popups().boxes[0].message, message);
    };
    for (const HostileText& h : hostileTexts()) {
        SCOPED_TRACE(h.name);
        // A whole number passes the parsing step and fails on the range, so it gets a different
        // message from text that is no number. The baud rate splits the same way, and its message
        // quotes the text as typed.
        refused(h.text, "19200",
                isHostileWholeNumber(h) ? "Slave Address must be between 1 and 255."
                                        : "Slave Address must be a number.");
        refused("17", h.text,
                isHostileWholeNumber(h)
                    ? QStringLiteral("Baud rate %1 is not compatible.").arg(h.text)
                    : QStringLiteral("Invalid baud rate."));
    }
    EXPECT_EQ(openDialogs(), 0u);
    EXPECT_TRUE(station.requests().empty());
    EXPECT_TRUE(app.logLines().isEmpty());
}

// Any frame text other than "8-N-1" means even parity, so a garbled one still writes a frame
// code the station knows.
TEST_F(SettingsPanelsTest, HostileFrameTextsWriteEvenParity) {
    // "8-N-1" goes first as the one text that must give frame code 0; the texts added after it
    // must give 4.
    std::vector<QString> frames{"8-N-1"};
    for (const HostileText& h : hostileTexts())
        frames.push_back(h.text);
    for (const QString& frame : frames) {
        SCOPED_TRACE(frame.left(20).toStdString());
        station.clearRequests();
        // The address and the rate are fixed, valid values, so the frame is the only input that
        // changes between rounds.
        const auto d = track(sendModbusConfig(ctx(), "17", "9600", frame));
        ASSERT_RESULT(d, "\u2714", "Success", "Successfully sent Modbus Config command.");
        ASSERT_EQ(station.requests().size(), 1u);
        EXPECT_EQ(station.requests()[0].words[2], frame == "8-N-1" ? 0 : 4);
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return openDialogs() == 0; }, 2000));
    }
}

TEST_F(SettingsPanelsTest, PanelSlaveAddressGoesThroughTheSameChecks) {
    // Sets the shared field instead of typing, then goes through the panel's own handler. 0 lies
    // just below the range 1 to 255 and must give the same message as the direct calls above.
    ctx().fields.set(Field::slaveAddr, "0");
    app.app().modbusConfig().onWriteConfig();
    ASSERT_EQ(app.popups().boxes.size(), 1u);
    EXPECT_EQ(app.popups().boxes[0].message, "Slave Address must be between 1 and 255.");
    EXPECT_EQ(openDialogs(), 0u);
    EXPECT_TRUE(station.requests().empty());
}

}  // namespace
}  // namespace nivo::test
