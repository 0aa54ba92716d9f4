// The command dialog: its spinner, its keys (Enter presses nothing, Escape cancels) and its
// buttons ("Cancel" and "OK" are full-size targets).
#include <QPushButton>
#include <QSignalSpy>

#include "commands/command_writer.h"
#include "commands/spinner.h"
#include "tests/commands/command_fixture.h"

namespace nivo::test {
namespace {

using namespace std::chrono_literals;

// Holds a command dialog in its running state with a silent station, then sends it key presses or
// a cancel and checks the phase, the cancel flag and the button sizes. The run's shared state is
// copied out of the dialog where it must still be read after the dialog is deleted. The spinner's
// frame function is tested on its own, without a station.
class CommandDialogKeysTest : public CommandTest {
protected:
    QPointer<CommandDialog> sendNightSleepOn() {
        return track(writeRegisterWithRetry(
            ctx(), station::command(station::CommandId::NightSleepOn), ctx().tunables.commandWindow,
            ctx().tunables.commandRetrySpacing));
    }

    // A throwaway button with the same text and font gives the width the current style asks for,
    // so the check follows the style instead of a fixed pixel count.
    static void expectStyleWidth(QPushButton* button) {
        QPushButton plain(button->text());
        plain.setFont(button->font());
        EXPECT_GE(button->width(), plain.sizeHint().width()) << button->text().toStdString();
    }
};

TEST_F(CommandDialogKeysTest, EnterPressesNothingAndEscapeCancels) {
    station.setSilentFor(60000ms);
    const auto d = sendNightSleepOn();
    const CommandRunState run = d->run();
    QSignalSpy closed(d.data(), &CommandDialog::closedDuringRun);
    ASSERT_TRUE(waitForRequests(1));

    // Qt reports the main Return key and the keypad Enter key as different codes, so both are
    // tried.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(d.data(), key);
        QCoreApplication::processEvents();
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->cancelClicked());
        EXPECT_FALSE(run.cancel->isSet());
        EXPECT_EQ(d->phase(), CommandDialog::Phase::Running);
    }

    QTest::keyClick(d.data(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(run.cancel->isSet());
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 2000));
}

TEST_F(CommandDialogKeysTest, CancelAndOkAreAsWideAsPlainButtonsOfTheStyle) {
    station.setSilentFor(60000ms);
    const auto d = sendNightSleepOn();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.data()));
    expectStyleWidth(d->cancelButton());
    EXPECT_FALSE(d->cancelButton()->isDefault());

    d->onCancel();
    ASSERT_TRUE(waitForResultView(d));
    expectStyleWidth(d->okButton());
    // Enter on the result view does not close it either; only "OK" or the window manager does.
    QTest::keyClick(d.data(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d);
    d->close();
}

TEST(Spinner, TenFramesInOrderThenAround) {
    const QString expected = QString::fromUtf8("⠋⠙⠹⠸⠼⠴⠦⠧⠇⠏⠋");
    QString shown;
    // Eleven steps over ten frames: index 10 must give the frame of index 0 again, which is why
    // the expected text ends with its first character.
    for (unsigned i = 0; i <= 10; ++i)
        shown += spinnerFrame(i);
    EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace nivo::test
