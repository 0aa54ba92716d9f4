// The command dialog's result view: the rule table that picks it from the command's outcome.
#include <gtest/gtest.h>

#include "core/commands/command_result.h"
#include "core/commands/result_rules.h"

namespace nivo {
namespace {

constexpr bool kSuccess = true;  // the dialog shows a green "OK"
constexpr bool kOther = false;

// The first six fields after the label are what goes into chooseResultView, the last four are the
// view it must return. The rows are filled by position, so a field moved here silently shifts the
// neighbouring flags or strings of the same type.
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
    // Several rows meet the conditions of more than one rule on purpose, which is what pins the
    // order. The second has a time-out, a cancel click and a "Success" popup at once and must
    // still come out as "Timeout"; swapping the rules would fail it.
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
        // A fresh record for every row, so a flag set by one case cannot leak into the next.
        CommandResult::Fields run;
        run.timeout = c.timeout;
        run.acknowledged = c.acknowledged;
        run.popupTitle = QString::fromUtf8(c.popupTitle);
        run.popupMsg = QString::fromUtf8(c.popupMsg);
        // The cancel click is passed beside the record, not in it: the worker may have recorded
        // "Success" while the user cancelled, and the rules need both facts.
        const ResultView v = chooseResultView(run, c.cancelClicked);
        // The literals hold characters such as U+2716 and U+2013, so they are decoded as UTF-8
        // before the comparison.
        EXPECT_EQ(v.icon, QString::fromUtf8(c.icon));
        EXPECT_EQ(v.title, QString::fromUtf8(c.title));
        EXPECT_EQ(v.message, QString::fromUtf8(c.message));
        EXPECT_EQ(v.success, c.success);
    }
}

}  // namespace
}  // namespace nivo
