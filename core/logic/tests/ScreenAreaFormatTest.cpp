/*
 * Pins the text form of a screen size, two decimal lines with the width first, and how strictly it
 * is read back. Writing is checked byte for byte; reading is checked on several styles of file and
 * then on failures, where class name and message show which step gave up. Those rows fix an order
 * of steps: the second line has to exist before a number is converted, and it is converted before
 * the first. A round trip over edge values and random pairs ties writer and reader together.
 */
#include "logic/ScreenAreaFormat.h"
#include "logic/Exceptions.h"
#include "logic/ScreenArea.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <random>
#include <string>

namespace {

struct WriteCase {
    const char* name;
    ScreenArea area;
    std::string bytes;
    friend void PrintTo(const WriteCase& row, std::ostream* out) { *out << row.name; }
};

class FormatScreenAreaTest : public testing::TestWithParam<WriteCase> {};

TEST_P(FormatScreenAreaTest, GivesExactBytes) {
    EXPECT_EQ(FormatScreenArea(GetParam().area), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FormatScreenAreaTest,
    testing::Values(WriteCase{"Xga", {1024, 768}, "1024\r\n768\r\n"}, WriteCase{"Svga", {800, 600}, "800\r\n600\r\n"},
                    WriteCase{"Zero", {0, 0}, "0\r\n0\r\n"}, WriteCase{"Negative", {-800, 5}, "-800\r\n5\r\n"},
                    WriteCase{"Extremes", {INT32_MIN, INT32_MAX}, "-2147483648\r\n2147483647\r\n"}),
    [](const auto& row) { return std::string(row.param.name); });

struct ReadCase {
    const char* name;
    std::string bytes;
    ScreenArea area;
    friend void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.name; }
};

class ParseScreenAreaTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ParseScreenAreaTest, ReadsWidthThenHeight) {
    EXPECT_EQ(ParseScreenArea(GetParam().bytes), GetParam().area);
}

// Both $ and 0x mark hexadecimal: $320 is 3*256 + 2*16 = 800 and 0x258 is 2*256 + 5*16 + 8 = 600.
// The explicit length keeps the NUL in the last string, where it ends the second line at 600.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseScreenAreaTest,
    testing::Values(ReadCase{"CrLf", "800\r\n600\r\n", {800, 600}}, ReadCase{"Lf", "800\n600", {800, 600}},
                    ReadCase{"Cr", "800\r600\r", {800, 600}},
                    ReadCase{"FurtherLinesIgnored", "800\r\n600\r\nnot a number\r\n\xFF\r\n", {800, 600}},
                    ReadCase{"NegativeAndZero", "-800\r\n0\r\n", {-800, 0}},
                    ReadCase{"LeadingBlanks", "  1024\r\n 768\r\n", {1024, 768}},
                    ReadCase{"Hexadecimal", "$320\r\n0x258\r\n", {800, 600}},
                    ReadCase{"NulAfterSecondLine", std::string("800\r\n600\0junk", 12), {800, 600}}),
    [](const auto& row) { return std::string(row.param.name); });

struct FailCase {
    const char* name;
    std::string bytes;
    std::string className;
    std::string message;
    friend void PrintTo(const FailCase& row, std::ostream* out) { *out << row.name; }
};

class ParseScreenAreaFailureTest : public testing::TestWithParam<FailCase> {};

TEST_P(ParseScreenAreaFailureTest, RaisesTheRightFailure) {
    // Both kinds of failure are caught as Exception, so ClassName is what tells a missing line
    // from a bad number.
    try {
        ParseScreenArea(GetParam().bytes);
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), GetParam().className);
        EXPECT_EQ(e.Message(), GetParam().message);
    }
}

// The index counts from zero, so 1 is the second line, the height.
constexpr const char* kListIndex = "List index out of bounds (1)";

// Each row yields fewer than two lines, and that is reported before the text of a line is
// converted: BadOneLine complains of the index, not of abc. In Utf16 the NUL after the 8 ends the
// text, leaving one line. The literals are split there because \0 would take in a following 0 as
// part of the same octal escape.
INSTANTIATE_TEST_SUITE_P(LineCount, ParseScreenAreaFailureTest,
                         testing::Values(FailCase{"Empty", "", "EStringListError", kListIndex},
                                         FailCase{"OneLine", "800", "EStringListError", kListIndex},
                                         FailCase{"OneLineWithBreak", "800\r\n", "EStringListError", kListIndex},
                                         FailCase{"BadOneLine", "abc\r\n", "EStringListError", kListIndex},
                                         FailCase{"NulEndsText", std::string("800\0\r\n600", 8), "EStringListError",
                                                  kListIndex},
                                         FailCase{"LeadingNul",
                                                  std::string("\0"
                                                              "800\r\n600\r\n",
                                                              11),
                                                  "EStringListError", kListIndex},
                                         FailCase{"Utf16",
                                                  std::string("\xFF\xFE"
                                                              "8\0"
                                                              "0\0"
                                                              "0\0\r\0\n\0"
                                                              "6\0",
                                                              14),
                                                  "EStringListError", kListIndex},
                                         FailCase{"SizeOnOneLine", "800 600\r\n", "EStringListError", kListIndex}),
                         [](const auto& row) { return std::string(row.param.name); });

// These rows have their two lines, but a line does not convert. With abc and xyz both bad the
// message quotes xyz, so the second line is converted first. Blanks may lead but not trail, and a
// tab is refused even in front. A UTF-8 mark is not stripped, so it becomes part of the first
// number.
INSTANTIATE_TEST_SUITE_P(
    Conversion, ParseScreenAreaFailureTest,
    testing::Values(
        FailCase{"Utf8MarkQuotesFirstLine",
                 "\xEF\xBB\xBF"
                 "800\r\n600",
                 "EConvertError",
                 "'\xEF\xBB\xBF"
                 "800' is not a valid integer value"},
        FailCase{"EmptySecondLineCrLf", "800\r\n\r\n600", "EConvertError", "'' is not a valid integer value"},
        FailCase{"EmptySecondLineLfCr", "800\n\r600", "EConvertError", "'' is not a valid integer value"},
        FailCase{"EmptySecondLineCrCr", "800\r\r600", "EConvertError", "'' is not a valid integer value"},
        FailCase{"EmptyFirstLine", "\r\n800\r\n600", "EConvertError", "'' is not a valid integer value"},
        FailCase{"SecondLineQuotedFirst", "abc\r\nxyz", "EConvertError", "'xyz' is not a valid integer value"},
        FailCase{"TrailingBlank", "800 \r\n600", "EConvertError", "'800 ' is not a valid integer value"},
        FailCase{"Tab", "800\r\n\t600", "EConvertError", "'\t600' is not a valid integer value"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ScreenAreaRoundTripTest, WritingThenReadingGivesThePairBack) {
    // Besides the limits of the type, these are values where the sign or the number of digits
    // changes; 11 values give 121 pairs.
    constexpr std::int32_t kEdges[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 9, 10, 99, 100, INT32_MAX - 1, INT32_MAX};
    for (const std::int32_t w : kEdges)
        for (const std::int32_t h : kEdges) ASSERT_EQ(ParseScreenArea(FormatScreenArea({w, h})), (ScreenArea{w, h}));

    // A fixed seed: every run checks the same pairs, so a failure comes back on the next run.
    std::mt19937 random(1024768); // NOLINT(bugprone-random-generator-seed)
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 200000; ++i) {
        // Initializers in braces are evaluated in order, so the width takes the earlier draw and
        // the pairs stay repeatable.
        const ScreenArea area{.width = any(random), .height = any(random)};
        ASSERT_EQ(ParseScreenArea(FormatScreenArea(area)), area) << area.width << " x " << area.height;
    }
}

} // namespace
