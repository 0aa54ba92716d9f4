// Typed numbers: what counts as a whole number, and what a request makes of a slave ID text.
#include <gtest/gtest.h>

#include "core/input/whole_number.h"
#include "core/link/device_link.h"

namespace nivo {
namespace {

// Runs typed text through parseWholeNumber, unitIdFromSlaveId and printableForLog. The table pairs
// each input with whether it parses and, if so, its canonical text. Later tests separate two
// questions the parser keeps apart: whether the text is a whole number at all, and whether its
// value fits a range. That split decides which error a slave ID gets.
struct WholeCase {
    const char* text;
    bool parses;
    const char* canonical;  // when it parses
};

class WholeNumberTest : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeNumberTest, ParsesDecimalWithOptionalSignAndBlanksOnly) {
    const WholeCase& c = GetParam();
    const auto n = parseWholeNumber(c.text);
    ASSERT_EQ(n.has_value(), c.parses) << '"' << c.text << '"';
    if (n) {
        EXPECT_EQ(n->text, c.canonical);
    }
}

// Length alone doesn't disqualify a number: twenty nines parse and keep their text. The last
// literal is split because a hex escape takes in all hex digits that follow, so "\xae12" would be
// read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Table, WholeNumberTest,
    ::testing::Values(
        WholeCase{"42", true, "42"}, WholeCase{" 17 ", true, "17"}, WholeCase{"+17", true, "17"},
        WholeCase{"-30", true, "-30"}, WholeCase{"\t+030\n", true, "30"},
        WholeCase{"-0", true, "0"}, WholeCase{"99999999999999999999", true, "99999999999999999999"},
        WholeCase{"", false, ""}, WholeCase{"   ", false, ""}, WholeCase{"+", false, ""},
        WholeCase{"--1", false, ""}, WholeCase{"1 2", false, ""}, WholeCase{"2.5", false, ""},
        WholeCase{"1e2", false, ""}, WholeCase{"0x11", false, ""}, WholeCase{"1,5", false, ""},
        WholeCase{"1_000", false, ""}, WholeCase{"\xd9\xa3", false, ""},  // Arabic-Indic three
        WholeCase{"\xef\xbc\x91\xef\xbc\x92", false, ""},                 // fullwidth 12
        WholeCase{"\xe2\x80\xae"
                  "12",
                  false, ""}));  // right-to-left override

TEST(WholeNumberTest, HugeNumbersAreOutOfEveryRange) {
    const auto n = parseWholeNumber("99999999999999999999");
    ASSERT_TRUE(n);
    // The text parses, but its value is beyond 64 bits (the largest is 9223372036854775807), so
    // there is no value and no range can contain it.
    EXPECT_FALSE(n->value.has_value());
    EXPECT_FALSE(n->within(-30, 30));
    // The lowest 64-bit value, where negating it would overflow.
    const auto m = parseWholeNumber("-9223372036854775808");
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->within(1, 255));
}

TEST(SlaveIdTest, BecomesAUnitIdOrTheErrorThatFailsTheRequest) {
    EXPECT_EQ(std::get<int>(unitIdFromSlaveId(" 250 ")), 250);
    EXPECT_EQ(std::get<int>(unitIdFromSlaveId("1")), 1);
    // Text that isn't a whole number gives InvalidSlaveId.
    for (const char* bad : {"abc", "", "4 2", "0x2A"}) {
        const auto r = unitIdFromSlaveId(bad);
        ASSERT_TRUE(std::holds_alternative<modbus::Error>(r)) << bad;
        EXPECT_EQ(std::get<modbus::Error>(r).kind, modbus::ErrorKind::InvalidSlaveId);
    }
    // These do parse, so the error is InvalidUnitId instead. 0 and 256 lie just outside the range,
    // and the twenty nines land here although they have no value.
    for (const char* out : {"0", "256", "-1", "99999999999999999999"}) {
        const auto r = unitIdFromSlaveId(out);
        ASSERT_TRUE(std::holds_alternative<modbus::Error>(r)) << out;
        EXPECT_EQ(std::get<modbus::Error>(r).kind, modbus::ErrorKind::InvalidUnitId);
    }
}

// A line feed would start a new log line and U+202E would reverse the text after it, so both must
// come out as visible escapes.
TEST(SlaveIdTest, TypedTextCannotBreakOrReorderALogLine) {
    EXPECT_EQ(printableForLog("a\nb"), "a\\x0ab");
    EXPECT_EQ(printableForLog("\xe2\x80\xae"
                              "abc"),
              "\\u202eabc");
    const std::string longText(10000, 'x');
    const std::string shown = printableForLog(longText);
    EXPECT_LT(shown.size(), 64u);
    EXPECT_TRUE(shown.ends_with("..."));
    // a cut never splits a UTF-8 sequence
    std::string umlauts;
    // Each character is two bytes, C3 A4, so this makes 200 bytes, enough to be cut.
    for (int i = 0; i < 100; ++i)
        umlauts += "\xc3\xa4";
    const std::string cut = printableForLog(umlauts);
    // Looks at the three dots and the byte before them: a C3 there would be a lead byte that lost
    // its A4.
    EXPECT_EQ(cut.find('\xc3', cut.size() - 4), std::string::npos);
}

}  // namespace
}  // namespace nivo
