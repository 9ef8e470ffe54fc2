// resrevert run as a child process, alone and after resapply.
#include "ToolTest.h"

#include "support/Display.h"
#include "support/Files.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Adds nothing to ToolTest but a suite name of its own. The fixture's teardown switches the
// display back, so a test may end at another size.
class ResRevertTest : public ToolTest {};

TEST_F(ResRevertTest, UndoesWhatResApplyDidInTheSameDirectory) {
    const std::string apply = CopyTool("resapply.exe");
    const std::string revert = CopyTool("resrevert.exe");
    WriteFileBytes(m_dir / "ScreenArea_New.txt", "800\r\n600\r\n");
    // resapply leaves the size it found in ScreenArea_Old.txt, the file resrevert reads. Had the
    // display not moved to 800 x 600 here, the last check would pass without resrevert having done
    // anything.
    ASSERT_EQ(Run(apply).exitCode, 0u);
    ASSERT_EQ(CurrentDisplaySize(), (DisplaySize{800, 600}));

    const ChildResult run = Run(revert);

    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.windows.empty());
    EXPECT_EQ(CurrentDisplaySize(), kStartDisplaySize);
}

TEST_F(ResRevertTest, RequestsTheSameSizeEachTimeAndLeavesTheOldFileAsItWas) {
    const std::string revert = CopyTool("resrevert.exe");
    // Not in the form resapply writes: any rewrite would show.
    const std::string oldFile = "800\n600";
    WriteFileBytes(m_dir / "ScreenArea_Old.txt", oldFile);

    const ChildResult first = Run(revert);
    EXPECT_EQ(first.exitCode, 0u);
    EXPECT_EQ(CurrentDisplaySize(), (DisplaySize{800, 600}));
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_Old.txt"), oldFile);

    // Moves the display away from 800 x 600 again, or the second run's size check would hold even
    // if the tool did nothing.
    ASSERT_TRUE(SwitchDisplay(kStartDisplaySize));
    const ChildResult second = Run(revert);
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_EQ(CurrentDisplaySize(), (DisplaySize{800, 600}));
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_Old.txt"), oldFile);
    EXPECT_EQ(DirectoryEntries(m_dir.Path()), (std::vector<std::string>{"ScreenArea_Old.txt", "resrevert.exe"}));
}

struct OldFileCase {
    const char* name;
    std::string bytes;
    DWORD attributes;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const OldFileCase& row, std::ostream* out) { *out << row.name; }
};

class ResRevertOldFileTest : public ToolTestWithParam<OldFileCase> {};

TEST_P(ResRevertOldFileTest, SwitchesToTheSizeInTheOldFile) {
    const OldFileCase& row = GetParam();
    const std::string revert = CopyTool("resrevert.exe");
    const std::string oldPath = m_dir / "ScreenArea_Old.txt";
    WriteFileBytes(oldPath, row.bytes);
    // Set after the write, because a file marked read-only can no longer be opened for writing.
    SetAttributes(oldPath, row.attributes);

    const ChildResult run = Run(revert);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.windows.empty());
    EXPECT_EQ(CurrentDisplaySize(), (DisplaySize{800, 600}));
    EXPECT_EQ(ReadFileBytes(oldPath), row.bytes);
}

// HandWritten shows that leading spaces are skipped and that $ marks hexadecimal: $258 is 2 x 256
// + 5 x 16 + 8 = 600. In MoreThanTwoLines the third and fourth lines have to be ignored, even the
// one that is no number. The last argument makes the tests' name suffixes, which must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Files, ResRevertOldFileTest,
                         testing::Values(OldFileCase{"HandWritten", "  800\n$258\n", FILE_ATTRIBUTE_NORMAL},
                                         OldFileCase{"MoreThanTwoLines", "800\r\n600\r\n1280\r\nnot a number\r\n",
                                                     FILE_ATTRIBUTE_NORMAL},
                                         OldFileCase{"ReadOnly", "800\r\n600\r\n", FILE_ATTRIBUTE_READONLY},
                                         OldFileCase{"Hidden", "800\r\n600\r\n", FILE_ATTRIBUTE_HIDDEN}),
                         RowName{});

TEST_F(ResRevertTest, IgnoresANewFileBesideIt) {
    const std::string revert = CopyTool("resrevert.exe");
    WriteFileBytes(m_dir / "ScreenArea_Old.txt", "800\r\n600\r\n");
    // 1280 x 1024 differs from both the old file's size and the start size, so reading the wrong
    // file would show in the display check.
    WriteFileBytes(m_dir / "ScreenArea_New.txt", "1280\r\n1024\r\n");

    const ChildResult run = Run(revert);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(CurrentDisplaySize(), (DisplaySize{800, 600}));
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_Old.txt"), "800\r\n600\r\n");
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_New.txt"), "1280\r\n1024\r\n");
}

TEST_F(ResRevertTest, InAnotherDirectoryThanResApplyItFindsNothingToRestore) {
    // File names are appended to these paths directly, here and in CopyTool, so the returned path
    // has to end in a separator.
    const std::string applyDirectory = m_dir.MakeSubdirectory("apply");
    const std::string revertDirectory = m_dir.MakeSubdirectory("revert");
    const std::string apply = CopyTool("resapply.exe", {}, applyDirectory);
    const std::string revert = CopyTool("resrevert.exe", {}, revertDirectory);
    WriteFileBytes(applyDirectory + "ScreenArea_New.txt", "800\r\n600\r\n");
    ASSERT_EQ(Run(apply).exitCode, 0u);

    const ChildResult run = Run(revert, CloseBy(CloseMethod::Enter));

    ASSERT_EQ(run.windows.size(), 1u);
    ExpectMessageDialog(run.windows.front(), "resrevert", kMissingOldFileText);
    EXPECT_TRUE(run.exited);
    // A missing old file is an ordinary outcome, told in a message, and not a failure with exit
    // code 1.
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(CurrentDisplaySize(), (DisplaySize{800, 600})) << "resapply's size should stay";
    EXPECT_EQ(DirectoryEntries(revertDirectory), std::vector<std::string>{"resrevert.exe"});
}

TEST_F(ResRevertTest, DirectoryNamedLikeTheOldFileCountsAsMissing) {
    const std::string revert = CopyTool("resrevert.exe");
    // The name exists but is no file: the tool has to give the same message as for a missing one,
    // not end in a failure report.
    m_dir.MakeSubdirectory("ScreenArea_Old.txt");

    const ChildResult run = Run(revert, CloseBy(CloseMethod::Escape));

    ASSERT_EQ(run.windows.size(), 1u);
    ExpectMessageDialog(run.windows.front(), "resrevert", kMissingOldFileText);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(CurrentDisplaySize(), kStartDisplaySize);
}

struct FailureCase {
    const char* name;
    std::string oldFile;
    bool heldOpenForWriting; // by this process, while the tool runs
    const char* className;
    // Builds the text expected after the report's first line. It is a function because one row's
    // message contains the test's directory, known only at run time; lambdas without captures
    // convert to this pointer.
    std::string (*rest)(const std::string& directory);
    friend void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }
};

class ResRevertFailureTest : public ToolTestWithParam<FailureCase> {};

TEST_P(ResRevertFailureTest, EndsInTheFailureReportWithTheDisplayUnchanged) {
    const FailureCase& row = GetParam();
    const std::string revert = CopyTool("resrevert.exe");
    const std::string oldPath = m_dir / "ScreenArea_Old.txt";
    WriteFileBytes(oldPath, row.oldFile);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (row.heldOpenForWriting) {
        // This handle shares reading and writing, so it does not itself forbid the tool to read.
        // The open fails when the tool's own share mode does not admit the writer already there.
        held = ::CreateFileA(oldPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }

    const ChildResult run = Run(revert, PressOkAfterScreenshot(std::string("failure-report-revert-") + row.name));
    // Released before the checks, so that the file can be read back and the directory removed
    // whatever they find.
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);

    ExpectFailureReport(run, row.className, "resrevert.exe", row.rest(m_dir.Path()));
    EXPECT_EQ(CurrentDisplaySize(), kStartDisplaySize);
    EXPECT_EQ(ReadFileBytes(oldPath), row.oldFile);
}

// NeitherLineANumber has two bad lines and expects the second, 'xyz', in the message, so the
// height is converted before the width. In OneLine the height's line, index 1, does not exist.
// RefusedSize parses well and fails only when the mode is requested.
INSTANTIATE_TEST_SUITE_P(
    Causes, ResRevertFailureTest,
    testing::Values(
        FailureCase{"NeitherLineANumber", "abc\r\nxyz\r\n", false, "EConvertError",
                    [](const std::string&) { return std::string("'xyz' is not a valid integer value.\r\n"); }},
        FailureCase{"OneLine", "1024", false, "EStringListError",
                    [](const std::string&) { return std::string("List index out of bounds (1).\r\n"); }},
        FailureCase{"RefusedSize", "1234\r\n567\r\n", false, "EDisplayModeError",
                    [](const std::string&) {
                        return std::string(
                            "Cannot switch the display to 1234 x 567. The graphics mode is not supported.\r\n");
                    }},
        FailureCase{"OldFileHeldOpenForWriting", "800\r\n600\r\n", true, "EFOpenError",
                    [](const std::string& directory) {
                        return "Cannot open file \"" + FullPath(directory + "ScreenArea_Old.txt") + "\". " +
                               SystemMessage(ERROR_SHARING_VIOLATION) + ".\r\n";
                    }}),
    RowName{});

} // namespace
