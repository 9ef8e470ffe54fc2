#include "logic/SteadyScreenSize.h"

#include "logic/ScreenArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// A screen whose mode may change between any two questions: question i (widths and heights counted together)
// is answered from shown[i], and every question after the last entry from the last entry.
class FakeScreen {
public:
    explicit FakeScreen(std::vector<ScreenArea> shown) : m_shown(std::move(shown)) {}

    ScreenArea ReadOnce() {
        ++readings;
        const std::int32_t width = Shown().width;
        const std::int32_t height = Shown().height;
        return {.width = width, .height = height};
    }

    int readings = 0;

private:
    const ScreenArea& Shown() { return m_shown.at(std::min(m_questions++, m_shown.size() - 1)); }

    std::vector<ScreenArea> m_shown;
    std::size_t m_questions = 0;
};

constexpr ScreenArea kBefore{.width = 1024, .height = 768};
constexpr ScreenArea kAfter{.width = 800, .height = 600};

struct SwitchCase {
    const char* name;
    std::vector<ScreenArea> shown; // the mode at each question
    ScreenArea size;
    int readings;
};

class SteadyScreenSizeTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(SteadyScreenSizeTest, GivesASizeTheScreenReallyHad) {
    const SwitchCase& row = GetParam();
    FakeScreen screen(row.shown);
    const ScreenArea size = SteadyScreenSize([&] { return screen.ReadOnce(); });
    EXPECT_EQ(size.width, row.size.width);
    EXPECT_EQ(size.height, row.size.height);
    EXPECT_EQ(screen.readings, row.readings);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SteadyScreenSizeTest,
    testing::Values(SwitchCase{"Never", {kBefore}, kBefore, 2},
                    // The first reading mixes the width of one mode with the height of the other: 1024 x 600.
                    SwitchCase{"BetweenWidthAndHeight", {kBefore, kAfter}, kAfter, 3},
                    SwitchCase{"BetweenTwoReadings", {kBefore, kBefore, kAfter}, kAfter, 3},
                    SwitchCase{"InsideTheSecondReading", {kBefore, kBefore, kBefore, kAfter}, kAfter, 4},
                    SwitchCase{"AfterTheSizeSettled", {kBefore, kBefore, kBefore, kBefore, kAfter}, kBefore, 2}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SteadyScreenSizeBoundTest, TakesTheLastReadingOfAScreenThatNeverSettles) {
    // Every reading mixes the two modes, and no two readings in a row mix them alike: 1024 x 600, then
    // 800 x 768, and so on.
    std::vector<ScreenArea> shown;
    for (int reading = 0; reading < kMaxScreenSizeReadings + 2; ++reading) {
        shown.push_back(reading % 2 == 0 ? kBefore : kAfter);
        shown.push_back(reading % 2 == 0 ? kAfter : kBefore);
    }
    FakeScreen screen(shown);
    const ScreenArea size = SteadyScreenSize([&] { return screen.ReadOnce(); });
    EXPECT_EQ(screen.readings, kMaxScreenSizeReadings);
    const bool lastIsOdd = kMaxScreenSizeReadings % 2 == 0;
    EXPECT_EQ(size.width, lastIsOdd ? kAfter.width : kBefore.width);
    EXPECT_EQ(size.height, lastIsOdd ? kBefore.height : kAfter.height);
}

} // namespace
