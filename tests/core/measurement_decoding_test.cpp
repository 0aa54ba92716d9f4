// The measurement block turned into display texts: scaling, sign, and the three text forms.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/concat.h"
#include "core/readings/measurement_decoding.h"
#include "station/register_map.h"

namespace nivo {
namespace {

using Block = std::array<uint16_t, station::kMeasBlockCount>;

// The four words sit at the ends of the range and on both sides of the sign change: 32767 stays as
// it is, while 32768 becomes 32768 - 65536 = -32768. As static_assert, they stop the build rather
// than fail a test run.
static_assert(convertUnsignedToSigned(0) == 0);
static_assert(convertUnsignedToSigned(32767) == 32767);
static_assert(convertUnsignedToSigned(32768) == -32768);
static_assert(convertUnsignedToSigned(65535) == -1);

// One word placed in one register, and the text it must give. The values are a list because one
// register can feed several of them, as register 8 does for both cell temperatures.
struct WordCase {
    uint16_t reg;
    uint16_t word;
    std::vector<Value> values;
    std::string expected;
};

TEST(MeasurementDecodingTest, EachRegisterScaledSignedAndFormatted) {
    const std::vector<WordCase> cases = {
        // cell temperature: one register, both rows, signed hundredths, shortest form
        {8, 32768, {Value::CleanCellTemperature, Value::SoiledCellTemperature}, "-327.68"},
        {8, 2534, {Value::CleanCellTemperature, Value::SoiledCellTemperature}, "25.34"},
        {8, 2500, {Value::CleanCellTemperature, Value::SoiledCellTemperature}, "25.0"},
        {8, 65535, {Value::CleanCellTemperature, Value::SoiledCellTemperature}, "-0.01"},
        {8, 0, {Value::CleanCellTemperature, Value::SoiledCellTemperature}, "0.0"},
        {8, 32767, {Value::CleanCellTemperature}, "327.67"},
        // soiling loss and PCB temperature: where naive float printing shows 0.010000000000000002
        // or 0.29000000000000004
        {4, 1, {Value::SoilingLoss}, "0.01"},
        {4, 10, {Value::SoilingLoss}, "0.1"},
        {4, 29, {Value::SoilingLoss}, "0.29"},
        {4, 65535, {Value::SoilingLoss}, "-0.01"},
        {9, 100, {Value::PcbTemperature}, "1.0"},
        {9, 65436, {Value::PcbTemperature}, "-1.0"},
        // fixed decimals, rounded from the double (2.675 is 2.67499999... as a double)
        {5, 10000, {Value::SoilingRatio}, "1.0000"},
        {5, 1, {Value::SoilingRatio}, "0.0001"},
        {5, 65535, {Value::SoilingRatio}, "6.5535"},
        {2, 1, {Value::CleanCurrent}, "0.001"},
        {2, 2675, {Value::CleanCurrent}, "2.675"},
        {3, 1005, {Value::SoiledCurrent}, "1.005"},
        {3, 65535, {Value::SoiledCurrent}, "65.535"},
        {10, 3300, {Value::LtoVoltage}, "3.300"},
        // whole numbers; registers 0 and 1 are never sign-converted, 6 and 7 always are
        {0, 40000, {Value::CleanIrradiance}, "40000"},
        {1, 65535, {Value::SoiledIrradiance}, "65535"},
        {6, 65535, {Value::CleanNorm}, "-1"},
        {7, 32768, {Value::SoiledNorm}, "-32768"},
        {7, 30, {Value::SoiledNorm}, "30"},
    };
    for (const WordCase& c : cases) {
        // A fresh zeroed block for each case, so no word of an earlier case remains. The index is
        // unchecked, so a case's register must lie inside the block.
        Block words{};
        words[c.reg] = c.word;
        const ValueTexts t = decodeMeasurement(words);
        for (Value v : c.values) {
            EXPECT_EQ(t[v], c.expected) << "register " << c.reg << " = " << c.word;
        }
    }
}

TEST(MeasurementDecodingTest, AllZeroBlockShowsEachFieldInItsForm) {
    const ValueTexts t = decodeMeasurement(Block{});
    // The forms follow register order, with register 8 giving two texts, so eleven registers make
    // twelve.
    const ValueTexts expected{
        {"0", "0", "0.000", "0.000", "0.0", "0.0000", "0", "0", "0.0", "0.0", "0.0", "0.000"}};
    EXPECT_EQ(t, expected);
}

TEST(MeasurementDecodingTest, ShortBlockShowsDashesAndExtraWordsAreIgnored) {
    // One word short, since register 10 is needed. The words are ones, so a partly decoded block
    // would differ from the dashes.
    const std::vector<uint16_t> ten(10, 1);
    EXPECT_EQ(decodeMeasurement(ten), noMeasurement());
    EXPECT_EQ(decodeMeasurement({}), noMeasurement());
    EXPECT_EQ(noMeasurement()[Value::LtoVoltage], "-");

    std::vector<uint16_t> twelve(12, 0);
    twelve[0] = 7;
    // Index 11 lies past the last register. Taken for the voltage, it would show 9.999 instead of
    // 0.000.
    twelve[11] = 9999;
    EXPECT_EQ(decodeMeasurement(twelve)[Value::CleanIrradiance], "7");
    EXPECT_EQ(decodeMeasurement(twelve)[Value::LtoVoltage], "0.000");
}

// The exact decimal k / 10^decimals, written from integers: the reference the double-based forms
// must agree with.
std::string exactDecimal(long long k, int decimals) {
    // For k = -5 and 2 decimals the remainder "5" is padded to "05", giving "-0.05". The sign is
    // kept apart because -5 / 100 is 0 in integers and would lose it. Decimals must be at least 1,
    // or the padding count wraps below zero.
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const bool negative = k < 0;
    const long long a = negative ? -k : k;
    std::string frac = std::to_string(a % scale);
    frac.insert(0, std::size_t(decimals) - frac.size(), '0');
    return concat(negative ? "-" : "", std::to_string(a / scale), ".", frac);
}

std::string trimTrailingZerosKeepOne(std::string s) {
    // Stops at the last digit after the point: "25.00" becomes "25.0", "-0.10" becomes "-0.1". The
    // text must contain a point followed by a digit.
    while (s.back() == '0' && s[s.size() - 2] != '.')
        s.pop_back();
    return s;
}

TEST(MeasurementDecodingTest, EveryWordGivesShortestAndFixedFormsThatReadBack) {
    constexpr int kWords = 65536;
    // The counter is an int because a uint16_t would wrap to 0 after 65535 and the loop would not
    // end.
    for (int i = 0; i < kWords; ++i) {
        const auto w = uint16_t(i);
        const int s = convertUnsignedToSigned(w);

        const double hundredths = s / 100.0;
        const std::string shortest = shortestText(hundredths);
        ASSERT_NE(shortest.find('.'), std::string::npos) << w;
        ASSERT_EQ(shortest.find_first_of("eE"), std::string::npos) << w;
        // The difference counts the point itself, so 2 means at least one decimal.
        ASSERT_GE(shortest.size() - shortest.find('.'), 2u) << w;
        // Exact equality is meant: the text must read back as the very same double.
        ASSERT_EQ(std::strtod(shortest.c_str(), nullptr), hundredths) << w;
        ASSERT_EQ(shortest, trimTrailingZerosKeepOne(exactDecimal(s, 2))) << w;

        // The fixed forms take the unsigned word, so 65535 gives "65.535" and "6.5535", not a
        // negative number.
        ASSERT_EQ(fixedText(w / 1000.0, 3), exactDecimal(w, 3)) << w;
        ASSERT_EQ(fixedText(w / 10000.0, 4), exactDecimal(w, 4)) << w;
    }
}

}  // namespace
}  // namespace nivo
