// The command-line tool and the window send a station the same requests for the same command:
// each button is clicked in the window, then the tool runs the same command against the same
// simulated station, and the two request logs are compared word for word.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "commands/device_settings_panel.h"
#include "commands/modbus_config_panel.h"
#include "commands/normalization_panel.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/sent_requests.h"
#include "tests/commands/command_fixture.h"

namespace nivo::test {
namespace {

// Each case pairs a function that fills in the window's fields and returns the button with the
// matching tool arguments. The loop clicks that button, waits for the dialog's result and copies
// the station's recorded requests, then clears the record and starts the tool. Both halves talk to
// the same station on the fixture's port, so the record must be emptied before each half or their
// requests would mix.
class CliParityTest : public CommandTest {};

TEST_F(CliParityTest, TheToolSendsWhatTheWindowSends) {
    auto& dev = app.app().deviceSettings();
    auto& cfg = app.app().modbusConfig();
    auto& norm = app.app().normalization();
    struct Case {
        std::string name;
        std::function<QPushButton*()> arrange;  // sets the window's fields, names the button
        std::vector<std::string> cli;
    };
    const std::vector<Case> cases = {
        {"Modbus Only", [&] { return dev.modbusOnlyButton(); }, {"mode", "modbus"}},
        {"Cellular Only", [&] { return dev.cellularOnlyButton(); }, {"mode", "cellular"}},
        {"Night Sleep ON", [&] { return dev.sleepOnButton(); }, {"night-sleep", "on"}},
        {"Night Sleep OFF", [&] { return dev.sleepOffButton(); }, {"night-sleep", "off"}},
        {"Auto Normalization", [&] { return norm.autoNormButton(); }, {"auto-normalize"}},
        {"Manual Norm clean",
         [&] {
             // The value goes in before the button is returned, so it is in place when the loop
             // clicks; it has to match the tool's argument below.
             ctx().fields.set(Field::normCUpdate, "-12");
             return norm.updateCButton();
         },
         {"norm", "clean", "-12"}},
        {"Manual Norm soiled",
         [&] {
             ctx().fields.set(Field::normDUpdate, "7");
             return norm.updateDButton();
         },
         {"norm", "soiled", "7"}},
        {"Modbus Config",
         [&] {
             cfg.slaveEntry()->setText("17");
             cfg.baudRateVar()->setCurrentText("9600");
             cfg.frameVar()->setCurrentText("8-N-1");
             return cfg.writeConfigButton();
         },
         {"config", "--address", "17", "--baud", "9600", "--frame", "8-N-1", "--yes"}},
    };
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station.clearRequests();
        QTest::mouseClick(c.arrange(), Qt::LeftButton);
        // The click hands back no pointer, so the dialog is looked up by type under the main
        // window; track also registers its worker for the wait in TearDown.
        const auto d = track(app.app().window().findChild<CommandDialog*>());
        // Waiting for the result view means the copy below holds the whole command, not just the
        // first write of a two-step normalization.
        ASSERT_TRUE(waitForResultView(d));
        EXPECT_EQ(d->titleLabel()->text(), "Success");
        d->close();
        const std::vector<Sent> window = sent(station);
        // Two empty records would compare equal, so the window must have sent something.
        ASSERT_FALSE(window.empty());

        station.clearRequests();
        std::vector<std::string> args{"--tcp", host};
        args.insert(args.end(), c.cli.begin(), c.cli.end());
        const CliEnd end = runCli(args);
        EXPECT_EQ(end.status, 0) << end.err;
        EXPECT_EQ(sent(station), window);
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace nivo::test
