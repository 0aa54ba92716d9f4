// The poll interval the user types or picks: what counts as one, what gets logged, and when the
// choice box hands its text over.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <map>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "measure/measurement_panel.h"
#include "measure/scan_rate.h"
#include "tests/support/app_fixture.h"
#include "tests/support/hostile_texts.h"

namespace nivo {
namespace {

// Long enough to leave the range of a double at both ends: 10240 nines overflow to infinity, and
// "0." with 10240 zeros before the 1 is too small to tell from zero. Neither may count as an
// interval.
constexpr std::size_t kHugeTextBytes = 10 * 1024;

// One row drives both the parser test and the panel test, so nullopt stands for two things: no
// parse result, and a panel that keeps its interval and logs nothing.
struct RateCase {
    std::string text;
    std::optional<double> seconds;  // nullopt: not an interval
};

// Order matters to the panel test, which feeds the rows to a single panel: a refused row is
// checked against the interval left by the last accepted one. After "1e2", for example, "abc" has
// to leave 100 s in place.
std::vector<RateCase> rateCases() {
    return {
        {"0.5", 0.5},
        {"120", 120.0},
        {" 2 ", 2.0},
        {"\t7.25", 7.25},
        {"+3", 3.0},
        {".5", 0.5},
        {"1e2", 100.0},  // a finite number of seconds, if an odd way to type it
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"infinity", std::nullopt},
        {"1,5", std::nullopt},
        {"0", std::nullopt},  // no spacing between reads at all
        {"0.0", std::nullopt},
        {"-1", std::nullopt},
        {"-0.5", std::nullopt},
        {"1e999", std::nullopt},
        {"0x10", std::nullopt},
        {"5s", std::nullopt},
        {"1 0", std::nullopt},
        {"++5", std::nullopt},
        {".", std::nullopt},
        {"\u0663", std::nullopt},  // Arabic-Indic digit three
        {"\uFF15", std::nullopt},  // fullwidth digit five
        {std::string(kHugeTextBytes, '9'), std::nullopt},
        {std::string(kHugeTextBytes, 'x'), std::nullopt},
        {"0." + std::string(kHugeTextBytes, '0') + "1", std::nullopt},
    };
}

TEST(ScanRateTest, ParsesFinitePositiveDecimalsOnly) {
    for (const RateCase& c : rateCases()) {
        const std::optional<Seconds> got = parseScanRate(c.text);
        // Cut to 20 characters so that a failing 10 KB row doesn't flood the test output.
        const std::string shown = c.text.substr(0, 20);
        // Has to be an ASSERT: once both sides agree, a parsed result guarantees that the row's
        // seconds can be dereferenced below.
        ASSERT_EQ(got.has_value(), c.seconds.has_value()) << "'" << shown << "'";
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->count(), *c.seconds) << "'" << shown << "'";
    }
    // The panel drops unparsable texts without a word, so a bad entry in this list would go
    // unnoticed when used.
    for (std::string_view offered : kScanRateTexts) {
        EXPECT_TRUE(parseScanRate(offered).has_value()) << offered;
    }
}

TEST(ScanRateTest, PanelTakesIntervalsAndIgnoresTheRestSilently) {
    test::TestApp t;
    MeasurementPanel& p = t.app().measurement();
    EXPECT_EQ(p.scanRateCurrent(), kDefaultScanRate);
    EXPECT_EQ(p.scanRateVar(), "5");

    for (const RateCase& c : rateCases()) {
        const QString text = QString::fromStdString(c.text);
        const Seconds before = p.scanRateCurrent();
        const qsizetype lines = t.logLines().size();
        p.onScanRateChange(text);
        if (!c.seconds) {
            EXPECT_EQ(p.scanRateCurrent(), before) << c.text.substr(0, 20);
            EXPECT_EQ(t.logLines().size(), lines) << c.text.substr(0, 20);
            continue;
        }
        EXPECT_DOUBLE_EQ(p.scanRateCurrent().count(), *c.seconds);
        // The log carries the text as typed, not the parsed number: " 2 " sets 2.0 s but keeps its
        // spaces in the line.
        EXPECT_EQ(t.logLines().back(),
                  QStringLiteral("Scan rate changed to: %1 seconds").arg(text));
    }
}

// The hostile texts shared with the other entry fields: the positive numbers among them are
// intervals like any other (if long ones), everything else changes nothing and logs nothing.
TEST(ScanRateTest, HostileTexts) {
    // Keyed by the case's name, not by its text. A shared text that is a positive number needs an
    // entry here, because a name that isn't found is expected to change nothing.
    const std::map<std::string, double> intervals{
        {"256", 256.0}, {"65536", 65536.0}, {"twenty digits", 1e20}, {"exponent", 100.0}};
    test::TestApp t;
    MeasurementPanel& p = t.app().measurement();
    for (const test::HostileText& h : test::hostileTexts()) {
        SCOPED_TRACE(h.name);
        const Seconds before = p.scanRateCurrent();
        const qsizetype lines = t.logLines().size();
        p.onScanRateChange(h.text);
        const auto it = intervals.find(h.name);
        if (it == intervals.end()) {
            EXPECT_EQ(p.scanRateCurrent(), before);
            EXPECT_EQ(t.logLines().size(), lines);
            continue;
        }
        // Doubles near 1e20 lie 16384 apart, so a twenty-digit text is compared after rounding,
        // not digit by digit.
        EXPECT_DOUBLE_EQ(p.scanRateCurrent().count(), it->second);
        EXPECT_EQ(t.logLines().back(),
                  QStringLiteral("Scan rate changed to: %1 seconds").arg(h.text));
    }
}

// Goes through the real choice box, where the tests above call onScanRateChange directly; this
// covers when the text is handed over.
class ScanRateComboTest : public ::testing::Test {
protected:
    MeasurementPanel& panel() { return t_.app().measurement(); }
    QLineEdit* edit() { return panel().scanRateCombo()->lineEdit(); }
    void type(const QString& text) {
        // Selecting first makes the keys replace the current text; otherwise "12" would be added
        // to what is already there. No Enter is sent, so each test decides how the entry ends.
        edit()->selectAll();
        QTest::keyClicks(edit(), text);
    }
    test::TestApp t_;
};

TEST_F(ScanRateComboTest, TypingIsHandedOverOnEnterNotPerKeystroke) {
    EXPECT_EQ(panel().scanRateCombo()->count(), 7);
    type("12");
    EXPECT_TRUE(t_.logLines().isEmpty());  // "1" was never taken
    EXPECT_EQ(panel().scanRateCurrent(), kDefaultScanRate);
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(t_.logLines(), QStringList{"Scan rate changed to: 12 seconds"});
    EXPECT_DOUBLE_EQ(panel().scanRateCurrent().count(), 12.0);
    // An editable QComboBox inserts entered texts into its list by default, so the count is
    // checked again after Enter.
    EXPECT_EQ(panel().scanRateCombo()->count(), 7);  // typed texts don't join the list

    // the same text again changes nothing; a text matching an entry is taken once
    QTest::keyClick(edit(), Qt::Key_Return);
    type("30");
    QTest::keyClick(edit(), Qt::Key_Return);
    // Comparing the whole list catches a second "12" line as well as a doubled "30".
    EXPECT_EQ(t_.logLines(), (QStringList{"Scan rate changed to: 12 seconds",
                                          "Scan rate changed to: 30 seconds"}));

    // Enter hands this over too, but it is no interval: still two log lines, and 30 s stays.
    type("abc");
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(t_.logLines().size(), 2);
    EXPECT_DOUBLE_EQ(panel().scanRateCurrent().count(), 30.0);
}

TEST_F(ScanRateComboTest, PickingAnEntryHandsItOver) {
    panel().scanRateCombo()->setFocus();
    QTest::keyClick(panel().scanRateCombo(), Qt::Key_Down);  // "5" -> "10"
    EXPECT_EQ(panel().scanRateVar(), "10");
    EXPECT_EQ(t_.logLines(), QStringList{"Scan rate changed to: 10 seconds"});
    QTest::keyClick(panel().scanRateCombo(), Qt::Key_Up);
    // The first Up passes through "5", so only the last log line is compared.
    QTest::keyClick(panel().scanRateCombo(), Qt::Key_Up);  // "1"
    EXPECT_EQ(t_.logLines().back(), "Scan rate changed to: 1 seconds");
    EXPECT_DOUBLE_EQ(panel().scanRateCurrent().count(), 1.0);
}

TEST_F(ScanRateComboTest, LeavingTheBoxHandsTheTypedTextOver) {
    QWidget& window = t_.app().window();
    window.show();
    window.activateWindow();
    // A widget has keyboard focus only in an active window. Without this wait the box might never
    // gain focus, and then leaving it would hand nothing over.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit()->hasFocus(); }));
    type("2.5");
    EXPECT_TRUE(t_.logLines().isEmpty());
    // Focus moves without a click, so the button's own action doesn't run and leaving the box is
    // the only trigger.
    panel().clearButton()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t_.logLines().isEmpty(); }));
    EXPECT_EQ(t_.logLines(), QStringList{"Scan rate changed to: 2.5 seconds"});
}

}  // namespace
}  // namespace nivo
