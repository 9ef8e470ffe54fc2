/*
 * Checks how text becomes a signed 32-bit integer: which spellings are accepted and with what
 * value, and which are refused and with what error. Tables of named cases feed two parameterised
 * tests, one comparing the returned value, the other catching EConvertError and comparing its
 * message and class name. A separate test at the end covers the quoting of bytes outside ASCII.
 */
#include "logic/TextToInt32.h"
#include "logic/Exceptions.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>

namespace {

// One accepted spelling and its value. The name becomes the last part of the test's name, so it
// must be unique within its table and hold only letters and digits.
struct ValidCase {
    const char* name;
    std::string text;
    std::int32_t value;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
    // bytes of the struct.
    friend void PrintTo(const ValidCase& row, std::ostream* out) { *out << row.name; }
};

class ValidNumberTest : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidNumberTest, Converts) {
    EXPECT_EQ(TextToInt32(GetParam().text), GetParam().value);
}

// Blanks may stand before the sign, and leading zeros take up no room: "-002147483648" has twelve
// digits and still gives the lowest value. The two ends of the range are not symmetric: 2147483648
// is accepted with a minus and refused without one.
INSTANTIATE_TEST_SUITE_P(
    Decimal, ValidNumberTest,
    testing::Values(ValidCase{"Plain", "800", 800}, ValidCase{"Zero", "0", 0}, ValidCase{"Negative", "-800", -800},
                    ValidCase{"PlusSign", "+800", 800}, ValidCase{"LeadingZeros", "00800", 800},
                    ValidCase{"OneLeadingZero", "0800", 800}, ValidCase{"MinusZero", "-0", 0},
                    ValidCase{"LeadingBlank", " 800", 800}, ValidCase{"LeadingBlanks", "    600", 600},
                    ValidCase{"BlanksBeforeSign", "  -5", -5}, ValidCase{"Highest", "2147483647", 2147483647},
                    ValidCase{"Lowest", "-2147483648", INT32_MIN},
                    ValidCase{"LowestWithZeros", "-002147483648", INT32_MIN}),
    [](const auto& row) { return std::string(row.param.name); });

// Hexadecimal digits fill the 32 bits as a pattern, so $FFFFFFFF is -1 instead of too large. A
// minus then negates modulo 2^32: -$FFFFFFFF gives 1, and -$80000000 comes back to INT32_MIN. The
// plain rows are ordinary sums: $320 is 3*256 + 2*16 = 800.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, ValidNumberTest,
    testing::Values(ValidCase{"Dollar", "$320", 800}, ValidCase{"ZeroX", "0x320", 800},
                    ValidCase{"ZeroUpperX", "0X320", 800}, ValidCase{"LowerX", "x320", 800},
                    ValidCase{"UpperX", "X320", 800}, ValidCase{"NegativeDollar", "-$320", -800},
                    ValidCase{"Height", "$258", 600}, ValidCase{"LowerDigits", "$abcdef", 11259375},
                    ValidCase{"MixedDigits", "$AbCdEf", 11259375}, ValidCase{"AllOnes", "$FFFFFFFF", -1},
                    ValidCase{"SignBit", "$80000000", INT32_MIN}, ValidCase{"LeadingZerosDontCount", "$0000000012", 18},
                    ValidCase{"NegatedAllOnesWraps", "-$FFFFFFFF", 1},
                    ValidCase{"NegatedSignBitWraps", "-$80000000", INT32_MIN}, ValidCase{"BlankAndPlus", " +0x10", 16},
                    ValidCase{"DigitNine", "$690", 1680}),
    [](const auto& row) { return std::string(row.param.name); });

struct InvalidCase {
    const char* name;
    std::string text;
    friend void PrintTo(const InvalidCase& row, std::ostream* out) { *out << row.name; }
};

// A fixture of its own, because all tests of one GoogleTest fixture share a single parameter type.
class InvalidNumberTest : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidNumberTest, RaisesConvertErrorQuotingTheWholeText) {
    try {
        TextToInt32(GetParam().text);
        // Reached only when the call returns normally. An exception of another type passes the
        // handler below, and GoogleTest reports it as a failure.
        FAIL() << "no failure for '" << GetParam().text << "'";
    } catch (const EConvertError& e) {
        // The text is quoted with its blanks: "800 " must give '800 ' is not a valid integer
        // value.
        EXPECT_EQ(e.Message(), "'" + GetParam().text + "' is not a valid integer value");
        EXPECT_STREQ(e.ClassName(), "EConvertError");
    }
}

// Blanks are accepted only in front, and a tab is not a blank. Two literals are split on purpose:
// a hex escape swallows every hex digit after it, so "\xBF" must end before "800", and "\0"
// followed directly by "0" would be one octal escape. The Nul row passes its length, 3, because a
// plain C string would end after "8" and be valid.
INSTANTIATE_TEST_SUITE_P(Shapes, InvalidNumberTest,
                         testing::Values(InvalidCase{"Empty", ""}, InvalidCase{"OnlyBlanks", "   "},
                                         InvalidCase{"TrailingBlank", "800 "}, InvalidCase{"LeadingTab", "\t800"},
                                         InvalidCase{"TrailingTab", "800\t"}, InvalidCase{"TwoNumbers", "800 600"},
                                         InvalidCase{"Times", "800x600"}, InvalidCase{"Exponent", "1e3"},
                                         InvalidCase{"InnerBlank", "8 00"}, InvalidCase{"LoneMinus", "-"},
                                         InvalidCase{"LonePlus", "+"}, InvalidCase{"TwoSigns", "+-5"},
                                         InvalidCase{"BlankAfterSign", "- 5"}, InvalidCase{"Comma", "1,024"},
                                         InvalidCase{"Point", "800.0"}, InvalidCase{"Letters", "abc"},
                                         InvalidCase{"HighBytes", "\xEF\xBB\xBF"
                                                                  "800"},
                                         InvalidCase{"Nul", std::string("8\0"
                                                                        "0",
                                                                        3)},
                                         InvalidCase{"CarriageReturn", "800\r"}),
                         [](const auto& row) { return std::string(row.param.name); });

// One prefix, then one to eight significant digits, with nothing between or after. $100000000
// needs a 33rd bit, so it is refused instead of wrapping. The name TrailingBlank may recur here
// because the table's own name, Hexadecimal, is part of the test's name.
INSTANTIATE_TEST_SUITE_P(Hexadecimal, InvalidNumberTest,
                         testing::Values(InvalidCase{"LoneDollar", "$"}, InvalidCase{"LoneZeroX", "0x"},
                                         InvalidCase{"BadDigit", "$1g"}, InvalidCase{"ZeroDollar", "0$12"},
                                         InvalidCase{"NineDigits", "$100000000"}, InvalidCase{"TwoPrefixes", "$0x12"},
                                         InvalidCase{"BlankAfterPrefix", "$ 12"}, InvalidCase{"TrailingBlank", "$12 "}),
                         [](const auto& row) { return std::string(row.param.name); });

// Decimal text never wraps: 4294967295 fails although the same bits written as $FFFFFFFF give -1.
// ElevenDigits catches a sum kept in 32 bits, which would wrap 21474836470 to -10, and FarAbove
// exceeds even 64 bits.
INSTANTIATE_TEST_SUITE_P(Limits, InvalidNumberTest,
                         testing::Values(InvalidCase{"AboveHighest", "2147483648"},
                                         InvalidCase{"BelowLowest", "-2147483649"},
                                         InvalidCase{"AllOnesDecimal", "4294967295"},
                                         InvalidCase{"ElevenDigits", "21474836470"},
                                         InvalidCase{"FarAbove", "99999999999999999999"}),
                         [](const auto& row) { return std::string(row.param.name); });

// The leading blank, the bytes above 0x7F and the trailing blank must all reach the message
// unchanged. The literals are split so that "\xFF" does not take in the digits after it.
TEST(TextToInt32Test, QuotesTheLineByteForByte) {
    const std::string line = " \x80\xFF"
                             "800 ";
    try {
        TextToInt32(line);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "' \x80\xFF"
                               "800 ' is not a valid integer value");
    }
}

} // namespace
