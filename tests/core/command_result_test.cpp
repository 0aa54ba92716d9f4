// The command result record a worker fills and the dialog reads.
#include <gtest/gtest.h>

#include "core/commands/command_result.h"

namespace nivo {
namespace {

TEST(CommandResultRecord, TimeOutAfterDoneKeepsTheResult) {
    CommandResult r;
    r.setPopup("Success", "sent");
    r.finish();
    r.finishTimedOut();
    const auto f = r.snapshot();
    EXPECT_TRUE(f.done);
    EXPECT_FALSE(f.timeout);
    EXPECT_EQ(f.popupMsg, "sent");

    CommandResult t;
    t.finishTimedOut();
    EXPECT_TRUE(t.snapshot().timeout);
    EXPECT_TRUE(t.snapshot().done);
}

}  // namespace
}  // namespace nivo
