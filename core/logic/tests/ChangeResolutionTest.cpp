/*
 * Checks ChangeResolution against a fake display that records the calls it gets. The fake leaves
 * marks in the record for each listed mode, so the tests can tell which mode was seen last and
 * which members were overwritten afterwards. One group varies the number of modes, one test passes
 * unusual sizes, and another group varies the result code and compares the exception's full
 * message.
 */
#include "logic/DisplayModeRecord.h"
#include "logic/Exceptions.h"
#include "logic/UChangeResolution.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A display device that offers `modes` modes; each listed mode fills the record with its own marks.
class FakeDisplay : public DisplaySettings {
public:
    // The default result 0 means success, so only the refusal tests pass another one.
    explicit FakeDisplay(std::uint32_t modes, long changeResult = 0) : m_modes(modes), m_changeResult(changeResult) {}

    bool Enumerate(std::uint32_t index, DisplayModeRecord& record) override {
        // Recorded before the range check, so the final call that returns false is in the list
        // too.
        enumerated.push_back(index);
        // These hold on each call, which also shows that size and extra size were set before the
        // first one.
        EXPECT_EQ(record.dmSize, 156);
        EXPECT_EQ(record.dmDriverExtra, 0);
        EXPECT_TRUE(changes.empty()) << "enumerated after the change";
        if (index >= m_modes) return false;
        record.dmFields = 0x005C0000; // bits per pixel, width, height, frequency
        record.dmBitsPerPel = 32;
        record.dmPelsWidth = 640 + index;
        record.dmPelsHeight = 480 + index;
        // Fills the tail with the mode's number counted from 1, so the last of 42 modes leaves 42
        // in each byte and an untouched record still holds 0.
        std::memset(record.after, static_cast<int>(index + 1), sizeof record.after);
        return true;
    }

    long Change(DisplayModeRecord& record, std::uint32_t flags) override {
        // Stores a copy, so the checks see the record as it was at the moment of the call.
        changes.push_back(record);
        changeFlags.push_back(flags);
        return m_changeResult;
    }

    std::vector<std::uint32_t> enumerated;
    std::vector<DisplayModeRecord> changes;
    std::vector<std::uint32_t> changeFlags;

private:
    std::uint32_t m_modes;
    long m_changeResult;
};

// The upper bound is included: for 3 modes the result is 0, 1, 2, 3, where 3 is the call that
// finds no more modes.
std::vector<std::uint32_t> Indices(std::uint32_t upTo) {
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 0; i <= upTo; ++i) indices.push_back(i);
    return indices;
}

class ChangeResolutionModes : public testing::TestWithParam<std::uint32_t> {};

TEST_P(ChangeResolutionModes, WalksEveryModeOnceThenChangesOnceWithOnlyTheSizeMarked) {
    const std::uint32_t modes = GetParam();
    FakeDisplay display(modes);
    ChangeResolution(display, 800, 600);

    EXPECT_EQ(display.enumerated, Indices(modes));
    // Stops the test here if nothing was recorded, because front() on an empty vector is
    // undefined.
    ASSERT_EQ(display.changes.size(), 1U);
    EXPECT_EQ(display.changeFlags, std::vector<std::uint32_t>{0});
    const DisplayModeRecord& record = display.changes.front();
    // Width and height flags only. With at least one mode the fake had left 0x005C0000, so this
    // also proves that the flags are set after the walk.
    EXPECT_EQ(record.dmFields, 0x00180000U);
    EXPECT_EQ(record.dmPelsWidth, 800U);
    EXPECT_EQ(record.dmPelsHeight, 600U);
    EXPECT_EQ(record.dmSize, 156);
    EXPECT_EQ(record.dmDriverExtra, 0);
    // Everything else is what the last listed mode left (nothing at all when none was listed).
    EXPECT_EQ(record.dmBitsPerPel, modes == 0 ? 0U : 32U);
    // Mode number and mark agree: with 42 modes the last index is 41 and its mark is 42.
    EXPECT_EQ(record.after[0], modes == 0 ? 0 : modes);
}

// No mode at all, a single one, and a longer list.
INSTANTIATE_TEST_SUITE_P(Devices, ChangeResolutionModes, testing::Values(0U, 1U, 42U));

TEST(ChangeResolutionTest, PassesNegativeAndZeroSizesAsTheirBits) {
    FakeDisplay display(3);
    ChangeResolution(display, -1, 0);
    ASSERT_EQ(display.changes.size(), 1U);
    // The bits of -1 taken as an unsigned 32-bit number.
    EXPECT_EQ(display.changes[0].dmPelsWidth, 0xFFFFFFFFU);
    EXPECT_EQ(display.changes[0].dmPelsHeight, 0U);
}

// One refused change: the result code the fake returns and the reason expected at the end of the
// message. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct RefusalCase {
    const char* name;
    long result;
    const char* message;
    // Found by GoogleTest when it prints a parameter; without it the output would show the raw
    // bytes of the row.
    friend void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }
};

class ChangeResolutionRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ChangeResolutionRefusal, RaisesDisplayModeErrorWithThePlatformsReason) {
    FakeDisplay display(2, GetParam().result);
    try {
        // The negative height shows that the message prints the size as signed numbers, not as the
        // bits put into the record.
        ChangeResolution(display, 1234, -567);
        // Reached only if nothing was thrown. An exception of another type is not caught below and
        // fails the test as well.
        FAIL() << "no failure";
    } catch (const EDisplayModeError& e) {
        EXPECT_STREQ(e.ClassName(), "EDisplayModeError");
        EXPECT_EQ(e.Message(), std::string("Cannot switch the display to 1234 x -567. ") + GetParam().message);
    }
    // A refused change is tried once and not repeated.
    EXPECT_EQ(display.changes.size(), 1U);
}

// One row for each worded reason, and -77 for the fallback that quotes the number.
INSTANTIATE_TEST_SUITE_P(
    Results, ChangeResolutionRefusal,
    testing::Values(RefusalCase{"BadMode", -2, "The graphics mode is not supported"},
                    RefusalCase{"Failed", -1, "The display driver failed the specified graphics mode"},
                    RefusalCase{"Restart", 1, "The computer must be restarted for the graphics mode to work"},
                    RefusalCase{"BadFlags", -4, "An invalid set of flags was passed in"},
                    RefusalCase{"BadParam", -5, "An invalid parameter was passed in"},
                    RefusalCase{"NotUpdated", -3, "Unable to write settings to the registry"},
                    RefusalCase{"BadDualView", -6,
                                "The settings change was unsuccessful because the system is DualView capable"},
                    RefusalCase{"Unknown", -77, "Unknown result code -77"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
