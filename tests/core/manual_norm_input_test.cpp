// The manual normalization's typed value and the command name it is sent under.
#include <gtest/gtest.h>

#include "core/input/manual_norm_input.h"

namespace nivo {
namespace {

TEST(ManualNormInput, ValueNameAndLabels) {
    EXPECT_EQ(std::get<int>(manualNormValueFromInput(" +30 ")), 30);
    EXPECT_EQ(std::get<int>(manualNormValueFromInput("-30")), -30);
    EXPECT_EQ(std::get<int>(manualNormValueFromInput("-0")), 0);
    EXPECT_EQ(manualNormCommandName(6, 30),
              QString::fromUtf8("Manual Norm \u2013 Clean (reg 6) = 30"));
    EXPECT_EQ(manualNormCommandName(7, -1),
              QString::fromUtf8("Manual Norm \u2013 Soiled (reg 7) = -1"));
}

}  // namespace
}  // namespace nivo
