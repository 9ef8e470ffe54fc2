/*
 * Checks how bytes are cut into lines and how little of a source has to be read to know the first
 * few. SplitTextLines cuts, FirstLinesSettled says whether more bytes could still change the first
 * lines of a prefix, and ReadSettledPrefix reads until they cannot or the source ends. A random
 * test holds the first two together: a prefix called settled has to give the same lines as the
 * whole text. The reading tests use fake sources that record what they hand out, which shows early
 * stopping and growing chunks.
 */
#include "logic/TextLines.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string bytes;
    Lines lines;
    friend void PrintTo(const SplitCase& row, std::ostream* out) { *out << row.name; }
};

class SplitTextLinesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextLinesTest, CutsBytesIntoLines) {
    EXPECT_EQ(SplitTextLines(GetParam().bytes), GetParam().lines);
}

// CR LF is one break, but LF CR and CR CR are two and leave an empty line between them. A break
// ends a line and does not start another, so "800\r\n600\r\n" has two lines, and a lone LF has
// one, which is empty.
INSTANTIATE_TEST_SUITE_P(Breaks, SplitTextLinesTest,
                         testing::Values(SplitCase{"Empty", "", {}},
                                         SplitCase{"CrLf", "800\r\n600\r\n", {"800", "600"}},
                                         SplitCase{"Lf", "800\n600", {"800", "600"}},
                                         SplitCase{"Cr", "800\r600\r", {"800", "600"}},
                                         SplitCase{"LfCrGivesEmptyLine", "800\n\r600", {"800", "", "600"}},
                                         SplitCase{"CrCrGivesEmptyLine", "800\r\r600", {"800", "", "600"}},
                                         SplitCase{"TwoCrLf", "800\r\n\r\n600", {"800", "", "600"}},
                                         SplitCase{"LeadingBreak", "\r\n800\r\n600", {"", "800", "600"}},
                                         SplitCase{"LoneBreak", "\n", {""}}, SplitCase{"NoFinalBreak", "800", {"800"}},
                                         SplitCase{"FurtherLines", "800\r\n600\r\nabc\r\n", {"800", "600", "abc"}}),
                         [](const auto& row) { return std::string(row.param.name); });

// A NUL ends the text whatever follows: in Utf16 the high byte of the first digit is zero, so just
// the mark and the 8 are left. Blanks, tabs and marks stay part of their line.
INSTANTIATE_TEST_SUITE_P(Bytes, SplitTextLinesTest,
                         testing::Values(SplitCase{"NulEndsText", std::string("800\0\r\n600", 8), {"800"}},
                                         SplitCase{"LeadingNul",
                                                   std::string("\0"
                                                               "800\r\n600",
                                                               9),
                                                   {}},
                                         SplitCase{"Utf16",
                                                   std::string("\xFF\xFE"
                                                               "8\0"
                                                               "0\0",
                                                               6),
                                                   {"\xFF\xFE"
                                                    "8"}},
                                         SplitCase{"Utf8Mark",
                                                   "\xEF\xBB\xBF"
                                                   "800\r\n600",
                                                   {"\xEF\xBB\xBF"
                                                    "800",
                                                    "600"}},
                                         SplitCase{"BlanksAndTabsStay", " 8\t0 \r\n\t", {" 8\t0 ", "\t"}}),
                         [](const auto& row) { return std::string(row.param.name); });

// Whatever the bytes, a prefix that FirstLinesSettled accepts must give the same first lines as the whole.
TEST(FirstLinesSettledTest, SettledPrefixGivesTheSameFirstTwoLinesAsTheWholeText) {
    // A fixed seed: every run checks the same texts, so a failure comes back on the next run.
    std::mt19937 random(20261216); // NOLINT(bugprone-random-generator-seed)
    // The length keeps the NUL in the alphabet. CR and LF stand in it twice, so 4 of the 9 entries
    // are break characters and even these short texts often hold several lines.
    const std::string alphabet("8 0\r\n\r\n\0x", 9);
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 12, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        Lines whole = SplitTextLines(text);
        // The minimum keeps resize from adding empty strings to a shorter result, which would make
        // a missing line look like an empty one.
        whole.resize(std::min<std::size_t>(whole.size(), 2));
        for (std::size_t k = 0; k <= text.size(); ++k) {
            const std::string prefix = text.substr(0, k);
            // An unsettled prefix is skipped, so a function that refused every prefix would pass
            // here; the table below pins answers that must be true.
            if (!FirstLinesSettled(prefix, 2)) continue;
            Lines lines = SplitTextLines(prefix);
            lines.resize(std::min<std::size_t>(lines.size(), 2));
            ASSERT_EQ(lines, whole) << "prefix of " << k << " bytes of " << testing::PrintToString(text);
        }
    }
}

struct SettledCase {
    const char* name;
    std::string prefix;
    bool settled;
    friend void PrintTo(const SettledCase& row, std::ostream* out) { *out << row.name; }
};

class FirstLinesSettledCases : public testing::TestWithParam<SettledCase> {};

TEST_P(FirstLinesSettledCases, DecidesWhenReadingMayStop) {
    EXPECT_EQ(FirstLinesSettled(GetParam().prefix, 2), GetParam().settled);
}

// "800\r\n600\r" is settled although an LF may follow, since that LF would belong to the break
// already seen. A NUL settles the text with one line only, as nothing after it counts. Empty lines
// count too, so two breaks alone are enough in BreakAtFirstByte.
INSTANTIATE_TEST_SUITE_P(Prefixes, FirstLinesSettledCases,
                         testing::Values(SettledCase{"Empty", "", false}, SettledCase{"OneLineOpen", "800", false},
                                         SettledCase{"CrMayBeFollowedByLf", "800\r", false},
                                         SettledCase{"SecondLineOpen", "800\r\n60", false},
                                         SettledCase{"SecondLineEnded", "800\r\n600\r", true},
                                         SettledCase{"LfEnds", "800\n600\n", true},
                                         SettledCase{"Nul", std::string("8\0", 2), true},
                                         SettledCase{"EmptySecondLine", "800\r\r", true},
                                         SettledCase{"BreakAtFirstByte", "\n\n", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A source that hands out `text` a few bytes at a time and counts what it gave.
struct ChunkedSource {
    std::string text;
    std::size_t step;
    std::size_t given = 0;

    std::size_t operator()(char* buffer, std::size_t size) {
        // `given` cannot pass text.size(), so the difference does not wrap; at the end n is 0,
        // which tells the reader that the input is over.
        const std::size_t n = std::min({size, step, text.size() - given});
        std::copy_n(text.data() + given, n, buffer);
        given += n;
        return n;
    }
};

TEST(ReadSettledPrefixTest, StopsSoonAfterTheSecondLine) {
    ChunkedSource source{.text = "800\r\n600\r\n" + std::string(1 << 22, 'z'), .step = 16};
    // std::ref passes the source itself; with a copy, source.given would stay 0 and the limit
    // below would prove nothing.
    const std::string prefix = ReadSettledPrefix(std::ref(source), 2);
    EXPECT_EQ(SplitTextLines(prefix).at(1), "600");
    // The two lines take 10 bytes, so the first chunk of 16 holds both; the limit leaves room for
    // one more chunk but not for the 4 MiB behind them.
    EXPECT_LE(source.given, 32U);
}

// No break follows the second line, so only the end of the input can close it.
TEST(ReadSettledPrefixTest, ReadsToTheEndWhenTheLinesStayOpen) {
    const std::string text = "800\r\n" + std::string(100000, '6');
    ChunkedSource source{.text = text, .step = 1000};
    EXPECT_EQ(ReadSettledPrefix(std::ref(source), 2), text);
}

// Doubling from the first chunk of 4 KiB takes the 100,010 bytes below in 5 reads; a chunk stuck at 4 KiB needs 25.
constexpr int kMostFullReads = 8;

// A source that fills every request, as ReadFile does on a disk file, and counts the calls. After
// kMostFullReads calls it ends the input, so that a reader taking tiny chunks fails at once instead of
// running for minutes.
struct FillingSource {
    std::string text;
    std::size_t given = 0;
    int calls = 0;

    std::size_t operator()(char* buffer, std::size_t size) {
        // The count goes up before the check, so a ninth call leaves `calls` at 9, above the limit
        // the test compares it with.
        if (++calls > kMostFullReads) return 0;
        const std::size_t n = std::min(size, text.size() - given);
        std::copy_n(text.data() + given, n, buffer);
        given += n;
        return n;
    }
};

TEST(ReadSettledPrefixTest, TakesGrowingChunksFromASourceThatFillsThem) {
    // The blanks belong to the first line, so no prefix is settled until the last few bytes
    // arrive.
    const std::string text = std::string(100000, ' ') + "800\r\n600\r\n";
    FillingSource source{.text = text};
    const std::string prefix = ReadSettledPrefix(std::ref(source), 2);
    // Comparing inside EXPECT_TRUE makes a failure print two sizes instead of 100,010 bytes of
    // text.
    EXPECT_TRUE(prefix == text) << "got " << prefix.size() << " of " << text.size() << " bytes";
    EXPECT_LE(source.calls, kMostFullReads);
}

// The source delivers one byte whatever size is asked for, so the unused rest of the buffer must
// not end up in the result.
TEST(ReadSettledPrefixTest, KeepsOnlyBytesActuallyDelivered) {
    ChunkedSource source{.text = "8", .step = 1};
    EXPECT_EQ(ReadSettledPrefix(std::ref(source), 2), "8");
}

} // namespace
