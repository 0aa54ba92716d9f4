// A read as a trend point: the trend plots the numbers the values panel shows, and a read without
// a whole block is a gap.
#include "trend/trend_sample.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>

#include "core/readings/measurement_decoding.h"

namespace nivo {
namespace {

// The panel's text read back as the float the trend stores.
float shownNumber(Value value, uint16_t word) {
    const std::string text = valueText(measurementValue(value), word);
    float number = 0.0F;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
    return number;
}

TEST(TrendSample, EveryWordPlotsTheNumberThePanelShows) {
    constexpr int kWords = 65536;
    MeasurementRead read{true, 1, std::vector<uint16_t>(station::kMeasBlockCount, 0)};
    for (int i = 0; i < kWords; ++i) {
        const auto w = static_cast<uint16_t>(i);
        read.words[station::kRegIrradianceClean] = w;
        read.words[station::kRegIrradianceSoiled] = static_cast<uint16_t>(kWords - 1 - i);
        read.words[station::kRegSoilingRatio] = w;
        const TrendPoint p = trendPointOf(0, read);
        ASSERT_EQ(p.clean, shownNumber(Value::CleanIrradiance, w)) << w;
        ASSERT_EQ(p.soiled, shownNumber(Value::SoiledIrradiance, kWords - 1 - i)) << w;
        ASSERT_EQ(p.ratio, shownNumber(Value::SoilingRatio, w)) << w;
    }
}

TEST(TrendSample, AFailedOrShortReadIsAGap) {
    // Failed: a gap whatever words it carries.
    const MeasurementRead failed{false, 1, std::vector<uint16_t>(station::kMeasBlockCount, 7)};
    const MeasurementRead shortBlock{true, 2,
                                     std::vector<uint16_t>(station::kMeasBlockCount - 1, 7)};
    EXPECT_TRUE(trendPointOf(5, failed).isGap());
    EXPECT_TRUE(trendPointOf(5, shortBlock).isGap());
    EXPECT_EQ(trendPointOf(5, shortBlock).msecs, 5);
}

}  // namespace
}  // namespace nivo
