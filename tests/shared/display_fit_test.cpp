// The size a window takes to fit a display's free area, and where a window
// centred on another stands (DisplayFit).

#include "shared/controls/DisplayFit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

struct FitCase {
    // The text up to the colon also becomes the test's name, so that part must differ from case to
    // case.
    const char* what;
    QSize wanted;
    QSize minimum;
    QSize area;
    QSize fitted;
};

// GoogleTest finds this by argument lookup and prints the case by its text. Without it a failure
// would show the raw bytes of the struct.
void PrintTo(const FitCase& c, std::ostream* out)
{
    *out << c.what;
}

class DisplayFitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(DisplayFitTable, TheWindowTakesWhatTheAreaLeavesDownToItsMinimum)
{
    const FitCase& c = GetParam();
    // The expected sizes put the frame allowance at 10 x 40. An area of 800 x 600 leaves 790 x
    // 560. An area of 640 x 400 would leave 630 x 360, which is below the minimum, so 760 x 440 is
    // kept although it does not fit.
    EXPECT_EQ(DisplayFit::fittedSize(c.wanted, c.minimum, DisplayFit::kFrameAllowance, c.area), c.fitted) << c.what;
}

// The main window (940 x 580, at least 760 x 440) on displays of its points.
INSTANTIATE_TEST_SUITE_P(
    Displays, DisplayFitTable,
    ::testing::Values(FitCase{"room enough: kept", {940, 580}, {760, 440}, {1920, 1056}, {940, 580}},
                      FitCase{"200 % of 1920 x 1080: shorter", {940, 580}, {760, 440}, {960, 528}, {940, 488}},
                      FitCase{"narrow: narrower", {940, 580}, {760, 440}, {800, 600}, {790, 560}},
                      FitCase{"smaller than the minimum: the minimum", {940, 580}, {760, 440}, {640, 400}, {760, 440}}),
    [](const ::testing::TestParamInfo<FitCase>& info) {
        std::string name;
        // Test names may not hold spaces or signs, so these are dropped: "200 % of 1920 x 1080"
        // becomes "200of1920x1080".
        for (const char* c = info.param.what; *c && *c != ':'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

// The schedule editor (820 x 700 and its frame) over the main window.
TEST(DisplayFit, ACentredWindowStandsOnItsWindowWithinTheDisplay)
{
    const QSize editor(820, 700);
    const QSize frame = DisplayFit::kFrameAllowance;
    const QRect display(0, 0, 1920, 1056);
    struct Case {
        const char* what;
        QRect over;
        QRect area;
        QPoint expected;
    };
    // With its frame the editor takes 830 x 740. Centred in the first case: x = 490 + (940 - 830)
    // / 2 = 545, y = 238 + (580 - 740) / 2 = 158. Near the right, 1555 is pulled back to 1920 -
    // 830 = 1090. When the window is taller than the area, the top edge wins over the bottom one.
    const Case cases[] = {
        {"in the middle", QRect(490, 238, 940, 580), display, QPoint(545, 158)},
        {"near the top: kept below the top edge", QRect(490, 0, 940, 300), display, QPoint(545, 0)},
        {"near the right: kept left of the right edge", QRect(1500, 300, 940, 580), display, QPoint(1090, 220)},
        {"the second display", QRect(2410, 238, 940, 580), QRect(1920, 0, 1920, 1056), QPoint(2465, 158)},
        {"taller than the display: its top edge", QRect(0, 0, 960, 520), QRect(0, 0, 960, 528), QPoint(65, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayFit::centredPosition(editor, frame, c.over, c.area), c.expected) << c.what;
}

} // namespace
