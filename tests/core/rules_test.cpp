// Pure parts of the command subsystem: the result-view rule table and the checks of typed input.
#include <gtest/gtest.h>

#include "core/commands/command_result.h"
#include "core/commands/result_rules.h"
#include "core/input/manual_norm_input.h"
#include "core/input/modbus_config_input.h"

namespace nivo {
namespace {

constexpr bool kSuccess = true;  // the dialog shows a green "OK"
// Covers each outcome that is not a success, "Not Required" and "Cancelled" as much as "Failed"
// and "Timeout".
constexpr bool kOther = false;

// Inputs first, expected view last, filled by position: three bools in a row and six strings in a
// row mean that a swapped pair still compiles.
struct RuleCase {
    const char* what;
    bool timeout;
    bool cancelClicked;
    bool acknowledged;
    const char* popupTitle;
    const char* popupMsg;
    const char* icon;
    const char* title;
    const char* message;
    bool success;
};

TEST(ResultViewRules, FirstApplicableRuleWins) {
    // The acknowledged flag matters here only together with a cancel: with both set the message
    // says the command is in effect, while without the cancel the popup's own title and message
    // come through unchanged. An empty message gives "Unknown" even when the title says "Success".
    const RuleCase cases[] = {
        {"success", false, false, false, "Success", "Successfully sent X command.", "\u2714",
         "Success", "Successfully sent X command.", kSuccess},
        {"time-out beats cancel and a message", true, true, false, "Success", "done", "\u23F1",
         "Timeout", "Could not send command \u2013 connection timed out.", kOther},
        {"cancel beats a success the worker recorded", false, true, false, "Success", "sent",
         "\u2716", "Cancelled", "Command was cancelled.", kOther},
        {"a cancel the station outran says the command is in effect", false, true, true, "Success",
         "sent", "\u2716", "Cancelled",
         "Command was cancelled, but the station had already acknowledged it: the command is in "
         "effect.",
         kOther},
        {"an acknowledgement without a cancel is the worker's result", false, false, true,
         "Success", "sent", "\u2714", "Success", "sent", kSuccess},
        {"not required is no success", false, false, true, "Not Required",
         "Normalization not required (cells already matched).", "\u2716", "Not Required",
         "Normalization not required (cells already matched).", kOther},
        {"failed", false, false, false, "Failed",
         "Normalization failed \u2013 not enough sunlight.", "\u2716", "Failed",
         "Normalization failed \u2013 not enough sunlight.", kOther},
        {"empty message", false, false, false, "", "", "\u2716", "Unknown", "No response received.",
         kOther},
        {"title without message", false, false, false, "Success", "", "\u2716", "Unknown",
         "No response received.", kOther},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        CommandResult::Fields run;
        run.timeout = c.timeout;
        run.acknowledged = c.acknowledged;
        run.popupTitle = QString::fromUtf8(c.popupTitle);
        run.popupMsg = QString::fromUtf8(c.popupMsg);
        // The trace above names the row, since every failure in this loop reports the same source
        // lines.
        const ResultView v = chooseResultView(run, c.cancelClicked);
        EXPECT_EQ(v.icon, QString::fromUtf8(c.icon));
        EXPECT_EQ(v.title, QString::fromUtf8(c.title));
        EXPECT_EQ(v.message, QString::fromUtf8(c.message));
        EXPECT_EQ(v.success, c.success);
    }
}

// The first ending wins. A time-out that arrives after finish() must not turn a result already
// recorded into a failure.
TEST(CommandResultRecord, TimeOutAfterDoneKeepsTheResult) {
    CommandResult r;
    r.setPopup("Success", "sent");
    r.finish();
    r.finishTimedOut();
    // One snapshot serves the three checks, so they all look at the same state of the record.
    const auto f = r.snapshot();
    EXPECT_TRUE(f.done);
    EXPECT_FALSE(f.timeout);
    EXPECT_EQ(f.popupMsg, "sent");

    // The counterpart on an unfinished record: here finishTimedOut() has to set both flags, which
    // shows that the check above does not pass merely because the call never does anything.
    CommandResult t;
    t.finishTimedOut();
    EXPECT_TRUE(t.snapshot().timeout);
    EXPECT_TRUE(t.snapshot().done);
}

struct ConfigCase {
    const char* slave;
    const char* baud;
    const char* message;  // nullptr: accepted
};

TEST(ModbusConfigInput, ChecksInOrderWithExactMessages) {
    // The rows fix the order of four checks: address is a number, baud is a number, address is in
    // range, baud is supported. So "0" with "abc" complains about the baud rate, but "0" with
    // "12345" about the address. The twenty-digit baud rate is too large for 64 bits and still
    // counts as a number, quoted back in full as incompatible.
    const ConfigCase cases[] = {
        {"", "19200", "Slave Address must be a number."},
        {"abc", "19200", "Slave Address must be a number."},
        {"1e2", "19200", "Slave Address must be a number."},
        {"0x11", "19200", "Slave Address must be a number."},
        {"\u0663", "19200", "Slave Address must be a number."},  // Arabic-Indic three
        {"abc", "", "Slave Address must be a number."},          // the address is checked first
        {"0", "19200", "Slave Address must be between 1 and 255."},
        {"256", "19200", "Slave Address must be between 1 and 255."},
        {"-1", "19200", "Slave Address must be between 1 and 255."},
        {"0", "abc", "Invalid baud rate."},  // both numbers before any range
        {"17", "", "Invalid baud rate."},
        {"17", "9600.0", "Invalid baud rate."},
        {"17", "12345", "Baud rate 12345 is not compatible."},
        {"17", " +0019200x", "Invalid baud rate."},
        {"17", "99999999999999999999", "Baud rate 99999999999999999999 is not compatible."},
        {"0", "12345", "Slave Address must be between 1 and 255."},
        {" 17 ", "19200", nullptr},
        {"+17", "14400", nullptr},
    };
    for (const ConfigCase& c : cases) {
        // The std::string comes first because two plain char pointers cannot be joined with +.
        SCOPED_TRACE(std::string(c.slave) + " / " + c.baud);
        const auto r = modbusConfigFromInput(QString::fromUtf8(c.slave), QString::fromUtf8(c.baud),
                                             QStringLiteral("8-E-1"));
        // A row without a message has no InputError to read, so the loop moves on before std::get,
        // which would throw on the wrong alternative.
        if (c.message == nullptr) {
            ASSERT_TRUE(std::holds_alternative<station::Command>(r));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<InputError>(r));
        EXPECT_EQ(std::get<InputError>(r).title, "Input Error");
        EXPECT_EQ(std::get<InputError>(r).message, QString::fromUtf8(c.message));
    }
}

// The words are address, baud rate, a code for the serial format, 100 and the apply code. Between
// the two blocks the format code changes from 4 for "8-E-1" to 0 for "8-N-1", and the last two
// words stay the same. The second block also takes the highest address allowed, 255.
TEST(ModbusConfigInput, BuildsTheFiveWordBlock) {
    const auto even = modbusConfigFromInput(" 17 ", "14400", "8-E-1");
    ASSERT_TRUE(std::holds_alternative<station::Command>(even));
    // The reference points into the variant, so that has to stay a named local for as long as cmd
    // is used.
    const auto& cmd = std::get<station::Command>(even);
    EXPECT_EQ(cmd.name, "Modbus Config");
    EXPECT_EQ(cmd.start, 40);
    EXPECT_EQ(cmd.words, (std::vector<uint16_t>{17, 14400, 4, 100, station::kConfigApplyCode}));

    const auto none = modbusConfigFromInput("255", "1200", "8-N-1");
    ASSERT_TRUE(std::holds_alternative<station::Command>(none));
    EXPECT_EQ(std::get<station::Command>(none).words,
              (std::vector<uint16_t>{255, 1200, 0, 100, station::kConfigApplyCode}));
}

// Spaces around the number and a leading sign are accepted. std::get<int> throws if the input was
// refused, so a refusal fails the test too.
TEST(ManualNormInput, ValueNameAndLabels) {
    EXPECT_EQ(std::get<int>(manualNormValueFromInput(" +30 ")), 30);
    EXPECT_EQ(std::get<int>(manualNormValueFromInput("-30")), -30);
    EXPECT_EQ(std::get<int>(manualNormValueFromInput("-0")), 0);
    // The register number picks the word in the label, 6 for Clean and 7 for Soiled, and the value
    // follows with its sign.
    EXPECT_EQ(manualNormCommandName(6, 30),
              QString::fromUtf8("Manual Norm \u2013 Clean (reg 6) = 30"));
    EXPECT_EQ(manualNormCommandName(7, -1),
              QString::fromUtf8("Manual Norm \u2013 Soiled (reg 7) = -1"));
}

}  // namespace
}  // namespace nivo
