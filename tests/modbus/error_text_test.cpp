// Durations in messages and in the traffic monitor's outcomes, as people write them.
#include <gtest/gtest.h>

#include "modbus/error_text.h"

namespace nivo::test {
namespace {

TEST(SecondsTextTest, ShortestFormInWholeMilliseconds) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.5, "0.5 s"},     {3.0, "3 s"},
        {0.3, "0.3 s"},     {0.1020052, "0.102 s"},  // a probe's time-out worked out from the wire
        {3600.0, "3600 s"}, {0.0004, "0.0004 s"},    // below a millisecond: not "0 s"
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(modbus::secondsText(modbus::Seconds(seconds)), text) << seconds;
}

}  // namespace
}  // namespace nivo::test
