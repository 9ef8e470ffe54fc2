// The tools in a folder whose name holds letters the ANSI code page lacks: Cyrillic, and Đ and đ, which code
// page 1252 (this group's) spells only by a best fit. The ANSI form of such a path leads nowhere, so the tools
// must reach their files by the whole path and show the ANSI spelling only in their texts.
#include "ToolTest.h"

#include "support/ChildProcess.h"
#include "support/Display.h"
#include "support/Files.h"
#include "support/Input.h"
#include "support/RowName.h"
#include "support/WindowInspection.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr const char* kStartSizeFile = "1024\r\n768\r\n";
constexpr const wchar_t* kFolderName = L"Dokumenti Ђорђе Đurić";

struct AnyFolderCase {
    const char* name;
    const char* tool;
    std::optional<std::string> newFile;
    std::optional<std::string> oldFile; // already there before the run
    DWORD oldFileAttributes;
    DisplaySize display;     // after the run
    const char* dialogText;  // the missing-file dialog, captioned with the tool's name; or nullptr
    const char* reportClass; // the failure report, naming the tool's executable; or nullptr
    std::string (*reportRest)(const std::wstring& folder);
    std::string oldFileAfter;
    friend void PrintTo(const AnyFolderCase& row, std::ostream* out) { *out << row.name; }
};

std::string NoReport(const std::wstring& /*folder*/) {
    return {};
}

class AnyFolderTest : public ToolTestWithParam<AnyFolderCase> {};

TEST_P(AnyFolderTest, ToolFindsItsFilesBesideItself) {
    const AnyFolderCase& row = GetParam();
    ASSERT_EQ(::GetACP(), 1252u) << "this group needs Wine's default code page";
    const std::wstring folder = Widen(m_dir.Path()) + kFolderName + L"\\";
    ASSERT_NE(Widen(AnsiSpelling(folder)), folder) << "the code page spells the folder's name after all";
    MakeDirectory(folder);
    const std::wstring tool = CopyTool(row.tool, folder);
    if (row.newFile) WriteFileBytes(folder + L"ScreenArea_New.txt", *row.newFile);
    if (row.oldFile) {
        WriteFileBytes(folder + L"ScreenArea_Old.txt", *row.oldFile);
        SetAttributes(folder + L"ScreenArea_Old.txt", row.oldFileAttributes);
    }

    const ChildResult run = Run(tool, [](const WindowSnapshot& window, HANDLE) { PressOk(window.window); });

    if (row.reportClass != nullptr) {
        ExpectFailureReport(run, row.reportClass, row.tool, row.reportRest(folder));
    } else {
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0u);
        if (row.dialogText != nullptr) {
            ASSERT_EQ(run.windows.size(), 1u) << "the missing-file dialog did not come up";
            const std::string caption = std::string(row.tool).substr(0, std::string(row.tool).find('.'));
            ExpectMessageDialog(run.windows.front(), caption, row.dialogText);
        } else {
            EXPECT_TRUE(run.windows.empty()) << "showed " << run.windows.front().caption;
        }
    }
    EXPECT_EQ(CurrentDisplaySize(), row.display);
    EXPECT_EQ(ReadFileBytes(folder + L"ScreenArea_Old.txt"), row.oldFileAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnyFolderTest,
    testing::Values(
        AnyFolderCase{"ApplySwitchesAndRecordsTheOldSize", "resapply.exe", "800\r\n600\r\n", std::nullopt, 0,
                      DisplaySize{800, 600}, nullptr, nullptr, NoReport, kStartSizeFile},
        AnyFolderCase{"RevertAppliesTheOldFile", "resrevert.exe", std::nullopt, "800\r\n600\r\n", FILE_ATTRIBUTE_NORMAL,
                      DisplaySize{800, 600}, nullptr, nullptr, NoReport, "800\r\n600\r\n"},
        AnyFolderCase{"ApplyExplainsTheMissingNewFile", "resapply.exe", std::nullopt, std::nullopt, 0,
                      kStartDisplaySize, kMissingNewFileText, nullptr, NoReport, kStartSizeFile},
        AnyFolderCase{"ApplyReportsABadNewFile", "resapply.exe", "xyz\r\n600\r\n", std::nullopt, 0, kStartDisplaySize,
                      nullptr, "EConvertError",
                      [](const std::wstring&) { return std::string("'xyz' is not a valid integer value.\r\n"); },
                      kStartSizeFile},
        // The one text that shows a path: its ANSI spelling, with the code page's replacements.
        AnyFolderCase{"ApplyReportsAnOldFileItCannotReplace", "resapply.exe", "800\r\n600\r\n", "1280\r\n1024\r\n",
                      FILE_ATTRIBUTE_READONLY, kStartDisplaySize, nullptr, "EFCreateError",
                      [](const std::wstring& folder) {
                          return "Cannot create file \"" + AnsiSpelling(folder + L"ScreenArea_Old.txt") + "\". " +
                                 SystemMessage(ERROR_ACCESS_DENIED) + ".\r\n";
                      },
                      "1280\r\n1024\r\n"}),
    RowName{});

} // namespace
