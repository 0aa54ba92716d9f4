// A tool window's opening size: what it wants, bounded by the available area less the frame.
#include "ui/screen_fit.h"

#include <gtest/gtest.h>

namespace nivo {
namespace {

TEST(ScreenFit, OpeningSizesWorkedOutByHand) {
    struct Case {
        const char* name;
        QSize wanted;
        QRect available;
        QSize fitted;
    };
    const QRect laptop(0, 0, 1366, 728);  // 1366 × 768 less a 40 px taskbar
    const Case cases[] = {
        {"fits as it is", {900, 520}, laptop, {900, 520}},
        {"too tall: the frame's room is kept", {900, 860}, laptop, {900, 680}},
        {"too wide and too tall", {1600, 900}, laptop, {1350, 680}},
        {"a desktop takes all of it", {900, 860}, QRect(0, 0, 1920, 1040), {900, 860}},
        {"a taskbar on top moves the area, not its size",
         {900, 860},
         QRect(0, 40, 1366, 728),
         {900, 680}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedOpeningSize(c.wanted, c.available), c.fitted) << c.name;
}

}  // namespace
}  // namespace nivo
