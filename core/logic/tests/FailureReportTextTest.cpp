/*
 * Pins the exact text that FailureReportText builds from class name, module, address and message,
 * and the access violation wording that AccessViolationMessage makes from three numbers.
 */
#include "logic/FailureReportText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FailureReportTextTest, FillsEveryPlaceAndAddsAFullStop) {
    // An address takes eight upper-case hexadecimal digits, padded with zeros: 0x1A2B becomes
    // 00001A2B.
    EXPECT_EQ(FailureReportText("EConvertError", "resapply.exe", 0x1A2B, "'abc' is not a valid integer value"),
              "Exception EConvertError in module resapply.exe at 00001A2B.\r\n"
              "'abc' is not a valid integer value.\r\n");
}

TEST(FailureReportTextTest, AddsNoFullStopAfterOneOrToAnEmptyMessage) {
    // Only the very last character counts: this message ends in a blank, so a second full stop
    // follows it.
    EXPECT_EQ(FailureReportText("EFOpenError", "resrevert.exe", 0xFFFFFFFF, "Cannot open file \"x\". "),
              "Exception EFOpenError in module resrevert.exe at FFFFFFFF.\r\nCannot open file \"x\". .\r\n");
    EXPECT_EQ(FailureReportText("E", "m.exe", 0, "Done."), "Exception E in module m.exe at 00000000.\r\nDone.\r\n");
    EXPECT_EQ(FailureReportText("E", "m.exe", 0, ""), "Exception E in module m.exe at 00000000.\r\n\r\n");
}

TEST(FailureReportTextTest, InsertsFormatCharactersAsText) {
    EXPECT_EQ(FailureReportText("E", "m.exe", 0, "'%s%n%d' is not a valid integer value"),
              "Exception E in module m.exe at 00000000.\r\n'%s%n%d' is not a valid integer value.\r\n");
}

// The heading with its line break takes 61 characters, which leaves 962 of the 1023 for the 5000
// letters.
TEST(FailureReportTextTest, CutsTheTextAt1023Characters) {
    const std::string report = FailureReportText("EConvertError", "resapply.exe", 0, std::string(5000, 'z'));
    EXPECT_EQ(report.size(), 1023U);
    EXPECT_TRUE(report.starts_with("Exception EConvertError in module resapply.exe at 00000000.\r\nzzz"));
}

// The second number is the kind of access: 0 reads, 1 writes, 8 executes.
TEST(AccessViolationMessageTest, NamesTheAddressAndTheKindOfAccess) {
    EXPECT_EQ(AccessViolationMessage(0x00401A2C, 0, 0),
              "Access violation at address 00401A2C. Read of address 00000000");
    EXPECT_EQ(AccessViolationMessage(0x10, 1, 0xDEADBEEF),
              "Access violation at address 00000010. Write of address DEADBEEF");
    EXPECT_EQ(AccessViolationMessage(0x10, 8, 0x10),
              "Access violation at address 00000010. Execution of address 00000010");
}

} // namespace
