// The values panel: its boxes, the values display it registers with the device reader, and the
// border flash after each fresh block.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <array>

#include "app/main_window.h"
#include "measure/measurement_panel.h"
#include "sim/station.h"
#include "station/register_map.h"
#include "tests/support/app_fixture.h"
#include "ui/display_fields.h"
#include "values/values_panel.h"

namespace nivo {
namespace {

constexpr auto kFlashWait = std::chrono::milliseconds(3000);  // generous bound for slow machines

// Returns false for a panel with no boxes, so that neither border check can pass merely because
// there was nothing to compare.
bool allBorders(const ValuesPanel& p, const QColor& color, int width) {
    for (const QFrame* box : p.valBoxes()) {
        if (valBoxBorderColor(box) != color || valBoxBorderWidth(box) != width) return false;
    }
    return !p.valBoxes().empty();
}
bool flashed(const ValuesPanel& p) {
    return allBorders(p, kValBoxFlashBorder, kValBoxFlashBorderWidth);
}
bool normal(const ValuesPanel& p) {
    return allBorders(p, kValBoxBorder, kValBoxBorderWidth);
}

// Finds the label by its object name, so the box must hold a QLabel named "value" somewhere below
// it.
QString valueText(const QFrame* box) {
    return box->findChild<QLabel*>(QStringLiteral("value"))->text();
}
QString unitText(const QFrame* box) {
    return box->findChild<QLabel*>(QStringLiteral("unit"))->text();
}

// The table fixes the order of valBoxes() as well as the cells: box i must be field i, and the
// other tests here index the boxes by that order.
TEST(ValuesPanelTest, TwelveBoxesInTheirCellsWithUnits) {
    test::TestApp t;
    ValuesPanel& p = t.app().values();
    struct Expected {
        Field field;
        int row, column;
        QString unit;
    };
    const QString wm2 = QString::fromUtf8(" W/m\u00B2");
    const QString degC = QString::fromUtf8(" \u00B0C");
    const std::array<Expected, 12> expected{{
        {Field::gC, 1, 1, wm2},
        {Field::iC, 1, 2, " A"},
        {Field::tC, 1, 3, degC},
        {Field::normC, 1, 4, ""},
        {Field::gD, 2, 1, wm2},
        {Field::iD, 2, 2, " A"},
        {Field::tD, 2, 3, degC},
        {Field::normD, 2, 4, ""},
        {Field::SL, 4, 1, " %"},
        {Field::SR, 5, 1, ""},
        {Field::tE, 7, 1, degC},
        {Field::LTO, 8, 1, " V"},
    }};
    // Asserted rather than expected, because the loop indexes valBoxes() up to the table's size
    // and would run past a shorter list.
    ASSERT_EQ(p.valBoxes().size(), expected.size());
    auto* grid = qobject_cast<QGridLayout*>(p.valFrame()->layout());
    ASSERT_NE(grid, nullptr);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QFrame* box = p.valBoxes()[i];
        const Expected& e = expected[i];
        EXPECT_EQ(box->property("field").toString(), fieldName(e.field)) << i;
        EXPECT_EQ(unitText(box), e.unit) << i;
        int row = -1, column = -1, rs = 0, cs = 0;
        // The grid holds each box's parent widget, not the box itself, so the parent is what
        // indexOf must look for.
        grid->getItemPosition(grid->indexOf(box->parentWidget()), &row, &column, &rs, &cs);
        EXPECT_EQ(row, e.row) << i;
        EXPECT_EQ(column, e.column) << i;
        EXPECT_TRUE(normal(p));
    }

    // captions in column 0 and headers in row 0
    const auto textAt = [&](int row, int column) {
        // The placeholders keep a missing cell or label apart from a label with empty text, so
        // expecting "" at (0, 0) still demands a label there.
        QLayoutItem* item = grid->itemAtPosition(row, column);
        if (item == nullptr || item->widget() == nullptr) return QString("<none>");
        auto* label = item->widget()->findChild<QLabel*>();
        return label ? label->text() : QString("<no label>");
    };
    EXPECT_EQ(textAt(0, 1), "Irradiance");
    EXPECT_EQ(textAt(0, 2), "Short Circuit");
    EXPECT_EQ(textAt(0, 3), "Temp Cell");
    EXPECT_EQ(textAt(0, 4), "Norm. Values");
    EXPECT_EQ(textAt(0, 0), "");
    EXPECT_EQ(textAt(1, 0), "Clean Cell");
    EXPECT_EQ(textAt(2, 0), "Soiled Cell");
    EXPECT_EQ(textAt(4, 0), "Soiling Loss");
    EXPECT_EQ(textAt(5, 0), "Soiling Ratio");
    EXPECT_EQ(textAt(7, 0), "Temp PCB");
    EXPECT_EQ(textAt(8, 0), "LTO Voltage");
    for (int row : {3, 6}) {
        int r = -1, c = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(grid->itemAtPosition(row, 0)->widget()), &r, &c, &rs,
                              &cs);
        EXPECT_EQ(cs, 6) << "separator in row " << row << " spans all columns";
    }
}

// One column gets a much longer text than the others; all four must still come out equally wide,
// and wide enough for that text.
TEST(ValuesPanelTest, ValueColumnsShareOneWidthWhateverTheyShow) {
    test::TestApp t;
    t.app().window().show();
    ValuesPanel& p = t.app().values();
    std::array<uint16_t, station::kMeasBlockCount> words{};
    // The word is read as a signed 16-bit number in hundredths: 32768 is -32768, shown as -327.68.
    words[station::kRegTempCell] = 32768;  // "-327.68": the widest text, in one column only
    p.printRegisters(std::span<const uint16_t>(words));
    auto* grid = qobject_cast<QGridLayout*>(p.valFrame()->layout());
    // Geometry exists only once the layout has run, so it is activated on each try until the cell
    // has a width.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        grid->activate();
        return grid->itemAtPosition(1, 3)->geometry().width() > 0;
    }));
    const int width = grid->itemAtPosition(1, 1)->geometry().width();
    for (int column = 2; column <= 4; ++column) {
        EXPECT_EQ(grid->itemAtPosition(1, column)->geometry().width(), width) << column;
    }
    // Box 2 is the clean cell's temperature, the one given the long text.
    const QLabel* tC = p.valBoxes()[2]->findChild<QLabel*>(QStringLiteral("value"));
    EXPECT_GE(tC->width(), tC->sizeHint().width());  // shown whole
}

// Takes the whole path, from a simulated station over TCP through the reader to the boxes, then
// feeds the panel directly with answers it can't show.
TEST(ValuesPanelTest, ReadThroughTheReaderFillsTheBoxesAndFlashesThem) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    // The raw words in register order. Scaling differs by register: 2675 shows as 2.675, 29 as
    // 0.29, 9712 as 0.9712, and 65533, being signed, as -3.
    const std::array<uint16_t, station::kMeasBlockCount> words{812,   790, 2675,  1005,  29,  9712,
                                                               65533, 2,   32768, 65535, 3300};
    for (uint16_t r = 0; r < words.size(); ++r)
        station.setReg(r, words[r]);

    test::TestApp t;
    ASSERT_TRUE(t.connectTcp(port));
    ValuesPanel& p = t.app().values();
    // The checks below follow without a wait, so the read must be finished and the boxes filled by
    // the time this returns.
    t.app().measurement().onUpdateOnce();

    // In box order, not register order. The single word 32768 appears twice, because both cell
    // temperatures show the same register.
    const std::array<QString, 12> shown{"812",     "2.675", "-327.68", "-3",     "790",   "1.005",
                                        "-327.68", "2",     "0.29",    "0.9712", "-0.01", "3.300"};
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(valueText(p.valBoxes()[i]), shown[i]) << i;
    EXPECT_TRUE(flashed(p));
    // The restore comes from a timer, so the wait has to keep the event loop running for it to
    // fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return normal(p); }, kFlashWait.count()));

    // an answer without words: dashes everywhere, no flash
    p.printRegisters(std::nullopt);
    for (const QFrame* box : p.valBoxes())
        EXPECT_EQ(valueText(box), "-");
    EXPECT_TRUE(normal(p));
    const std::array<uint16_t, 3> few{1, 2, 3};
    // Fewer words than a whole block count as no answer: even the first box, whose word may be
    // present, shows a dash.
    p.printRegisters(std::span<const uint16_t>(few));
    EXPECT_EQ(valueText(p.valBoxes()[0]), "-");
    EXPECT_TRUE(normal(p));
}

// With steady reads, a restore pushed back by each flash might never come; the first pending one
// therefore keeps its due time.
TEST(ValuesPanelTest, RestoreIsTimedFromTheEarliestPendingFlash) {
    test::TestApp t;
    ValuesPanel& p = t.app().values();
    auto* restore = p.findChild<QTimer*>();
    ASSERT_NE(restore, nullptr);

    p.flashValBoxes();
    ASSERT_TRUE(restore->isActive());
    constexpr int kSomeTimePassedMs = 300;  // the restore is due in under 300 ms now
    ASSERT_TRUE(QTest::qWaitFor([&] { return restore->remainingTime() < kSomeTimePassedMs; },
                                kFlashWait.count()));
    p.flashValBoxes();  // a later flash doesn't push the restore back
    EXPECT_TRUE(flashed(p));
    // Had the second flash restarted the timer, the remaining time would be back at the full
    // delay, above this bound.
    EXPECT_LT(restore->remainingTime(), kSomeTimePassedMs);

    ASSERT_TRUE(QTest::qWaitFor([&] { return normal(p); }, kFlashWait.count()));
    // the next flash after a restore gets a restore of its own
    p.flashValBoxes();
    EXPECT_TRUE(flashed(p));
    EXPECT_TRUE(QTest::qWaitFor([&] { return normal(p); }, kFlashWait.count()));
}

}  // namespace
}  // namespace nivo
