/*
 * Pins how TrimSystemText shortens the end of a system message and how the two file messages join
 * a quoted path with a reason.
 */
#include "logic/FileFailureText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Bytes up to 0x20 and full stops go in whatever mix they come, but only from the end: 0x7F and a
// leading blank stay.
TEST(TrimSystemTextTest, CutsTrailingControlBytesBlanksAndFullStops) {
    EXPECT_EQ(TrimSystemText("Access denied.\r\n"), "Access denied");
    EXPECT_EQ(TrimSystemText("Sharing violation. \t. \r\n\x01\x20"), "Sharing violation");
    EXPECT_EQ(TrimSystemText("...\r\n"), "");
    EXPECT_EQ(TrimSystemText(""), "");
    EXPECT_EQ(TrimSystemText(" e.g. inside\x7F"), " e.g. inside\x7F");
    EXPECT_EQ(TrimSystemText("Access denied!"), "Access denied!");
    EXPECT_EQ(TrimSystemText(std::string("x\0", 2)), "x");
}

TEST(FileFailureTextTest, QuotesThePathAndAppendsTheReason) {
    EXPECT_EQ(CannotCreateFileMessage("C:\\T\\ScreenArea_Old.txt", "Access denied"),
              "Cannot create file \"C:\\T\\ScreenArea_Old.txt\". Access denied");
    // An empty reason still leaves the full stop and blank after the path.
    EXPECT_EQ(CannotOpenFileMessage("C:\\T\\ScreenArea_New.txt", ""),
              "Cannot open file \"C:\\T\\ScreenArea_New.txt\". ");
}

} // namespace
