// resapply in a folder whose path needs more than 260 bytes in a double-byte code page while it stays under
// 260 characters, so Windows starts it there. This group runs under code page 932 (CTest gives Wine a
// Japanese locale); every other group runs under a single-byte one.
#include "ToolTest.h"

#include "support/ChildProcess.h"
#include "support/Display.h"
#include "support/Files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

namespace {

constexpr const char* kStartSizeFile = "1024\r\n768\r\n";

// Characters in the ANSI code page's text `path`.
int CharacterCount(const std::string& path) {
    return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
}

// resapply copied into a folder whose path needs more than 260 bytes while it stays under 260 characters.
class DoubleByteFolderTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_EQ(::GetACP(), 932u) << "this group needs Wine under a Japanese locale";
        // Katakana SO and the kanji for "table" end in the byte of a backslash (83 5C, 95 5C); hiragana A does
        // not (82 A0). Several folders, for a single name of a Unix file system holds at most 255 bytes of UTF-8;
        // as many as take the tool's path past 260 bytes, for the temporary folder's depth differs (Wine 10
        // keeps it in AppData\Local, Wine 8 does not).
        std::string name;
        for (int i = 0; i < 10; ++i) name += "\x83\x5C\x95\x5C\x82\xA0";
        m_folder = m_dir.Path();
        while (m_folder.size() + std::string_view("resapply.exe").size() <= 260) {
            m_folder += name;
            MakeDirectory(m_folder);
            m_folder += "\\";
        }
        m_tool = CopyTool("resapply.exe", {}, m_folder);
        ASSERT_GT(m_tool.size(), 260u);
        ASSERT_LT(CharacterCount(m_tool), 260) << "Windows would not start the tool";
    }

    std::string m_folder;
    std::string m_tool;
};

TEST_F(DoubleByteFolderTest, FailureReportNamesTheExecutableFromALongFolder) {
    WriteFileBytes(m_folder + "ScreenArea_New.txt", "xyz\r\n600\r\n");

    const ChildResult run = Run(m_tool, PressOkAfterScreenshot("failure-report-double-byte-folder"));

    ExpectFailureReport(run, "EConvertError", "resapply.exe", "'xyz' is not a valid integer value.\r\n");
    EXPECT_EQ(ReadFileBytes(m_folder + "ScreenArea_Old.txt"), kStartSizeFile) << "the tool found its own folder";
    EXPECT_EQ(CurrentDisplaySize(), kStartDisplaySize);
}

// The caption is the default title, which comes from the whole module path: one cut to a fixed buffer of 256
// bytes would end inside a folder's name.
TEST_F(DoubleByteFolderTest, MissingFileDialogIsCaptionedWithTheToolsNameFromALongFolder) {
    const ChildResult run = Run(m_tool, CloseBy(CloseMethod::Enter));

    ASSERT_EQ(run.windows.size(), 1u) << "the missing-file dialog did not come up";
    ExpectMessageDialog(run.windows.front(), "resapply", kMissingNewFileText);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(ReadFileBytes(m_folder + "ScreenArea_Old.txt"), kStartSizeFile);
}

} // namespace
