// The size a window takes to fit a display's free area (DisplayFit).

#include "shared/controls/DisplayFit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

struct FitCase {
    const char* what;
    QSize wanted;
    QSize minimum;
    QSize area;
    QSize fitted;
};

void PrintTo(const FitCase& c, std::ostream* out)
{
    *out << c.what;
}

class DisplayFitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(DisplayFitTable, TheWindowTakesWhatTheAreaLeavesDownToItsMinimum)
{
    const FitCase& c = GetParam();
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
        for (const char* c = info.param.what; *c && *c != ':'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

} // namespace
