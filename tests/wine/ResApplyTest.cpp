// resapply run as a child process, its display change seen from this process afterwards.
#include "ToolTest.h"

#include "support/ChildProcess.h"
#include "support/Display.h"
#include "support/Files.h"
#include "support/RowName.h"
#include "support/WindowInspection.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// These tests copy resapply.exe into a directory, set up the files it finds beside itself, run it
// as a child and then check the exit code, the windows it showed, the ScreenArea files and the
// display size. The tool records the current size in ScreenArea_Old.txt before it deals with
// ScreenArea_New.txt, so runs that end in a dialog or a failure report are still expected to leave
// this text behind. The display change outlives the child, which is why it can be read here after
// the run. Single runs are plain tests; closing methods, display sizes, names, ways of starting
// and failures are tables of rows.
constexpr const char* kStartSizeFile = "1024\r\n768\r\n";

class ResApplyTest : public ToolTest {};

TEST_F(ResApplyTest, SwitchesToNewSizeAndRecordsTheOldOne) {
    const std::string tool = CopyTool("resapply.exe");
    WriteFileBytes(m_dir / "ScreenArea_New.txt", "800\r\n600\r\n");

    const ChildResult run = Run(tool);

    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0u);
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(run.windows.empty()) << "showed " << run.windows.front().caption;
    EXPECT_EQ(CurrentDisplaySize(), (DisplaySize{800, 600}));
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_Old.txt"), kStartSizeFile);
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_New.txt"), "800\r\n600\r\n");
}

// The old file is overwritten on the second run, not kept from the first. The display goes from
// 1024 x 768 to 800 x 600 in the first run, so the second one finds and records 800 x 600.
TEST_F(ResApplyTest, RecordsTheSizeItFindsOnEveryRun) {
    const std::string tool = CopyTool("resapply.exe");
    WriteFileBytes(m_dir / "ScreenArea_New.txt", "800\r\n600\r\n");
    // The first run must have worked, or the second would not start from 800 x 600. Nothing resets
    // the display between the two.
    ASSERT_EQ(Run(tool).exitCode, 0u);

    const ChildResult second = Run(tool);

    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_Old.txt"), "800\r\n600\r\n") << "the first run's size";
    EXPECT_EQ(CurrentDisplaySize(), (DisplaySize{800, 600}));
}

TEST_F(ResApplyTest, ExplainsTheMissingNewFileInItsOwnDialog) {
    const std::string tool = CopyTool("resapply.exe");

    const ChildResult run = Run(tool, [](const WindowSnapshot& window, HANDLE) {
        // EXPECT rather than ASSERT, so that a failed screenshot still goes on to the line that
        // closes the dialog. WM_CLOSE is posted, not sent, so this callback does not wait for the
        // dialog to handle it.
        EXPECT_TRUE(SaveScreenshotIfRequested("missing-new-file-dialog", window.window));
        ::PostMessageA(window.window, WM_CLOSE, 0, 0);
    });

    // Must stop here on a mismatch, for the next line takes the first window.
    ASSERT_EQ(run.windows.size(), 1u);
    ExpectMessageDialog(run.windows.front(), "resapply", kMissingNewFileText);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0u);
}

class ResApplyCloseTest : public ToolTestWithParam<CloseMethod> {};

TEST_P(ResApplyCloseTest, DialogClosesAndTheRunEndsWithTheDisplayUnchanged) {
    const std::string tool = CopyTool("resapply.exe");

    const ChildResult run = Run(tool, CloseBy(GetParam()));

    EXPECT_TRUE(run.exited) << "the dialog did not close";
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.windows.size(), 1u);
    EXPECT_EQ(CurrentDisplaySize(), kStartDisplaySize);
    // With no new-size file the run still records the size it found, however the dialog is closed.
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_Old.txt"), kStartSizeFile);
}

// The names are spelled out here because a CloseMethod carries no name of its own as the table
// rows do. GoogleTest accepts only letters, digits and underscores in them and refuses duplicates.
INSTANTIATE_TEST_SUITE_P(Ways, ResApplyCloseTest,
                         testing::Values(CloseMethod::Enter, CloseMethod::Escape, CloseMethod::CloseBox,
                                         CloseMethod::OkButton),
                         [](const auto& row) {
                             switch (row.param) {
                             case CloseMethod::Enter: return std::string("Enter");
                             case CloseMethod::Escape: return std::string("Escape");
                             case CloseMethod::CloseBox: return std::string("CloseBox");
                             case CloseMethod::OkButton: return std::string("OkButton");
                             }
                             // Reached only for a value with no case above. A method added to the
                             // values needs its own case, since two rows named Unknown would
                             // clash.
                             return std::string("Unknown");
                         });

// The longest text either tool shows, on the desktop's own display and on a small one, where its lines must
// wrap to stay within half the display's width.
struct DisplayCase {
    const char* name;
    DisplaySize display;
    // Turns on the label checks; false does not claim that the text stays unwrapped.
    bool mustWrap;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in messages
    // instead of its raw bytes.
    friend void PrintTo(const DisplayCase& row, std::ostream* out) { *out << row.name; }
};

class ResApplyDisplayTest : public ToolTestWithParam<DisplayCase> {};

TEST_P(ResApplyDisplayTest, MissingFileDialogShowsItsWholeTextWithinHalfTheDisplay) {
    const DisplayCase& row = GetParam();
    const std::string tool = CopyTool("resapply.exe");
    // The fixture switches back to the desktop's own size however the test ends.
    ASSERT_TRUE(SwitchDisplay(row.display)) << "display is " << CurrentDisplaySize();

    const ChildResult run = Run(tool, CloseBy(CloseMethod::Enter));

    ASSERT_EQ(run.windows.size(), 1u);
    const WindowSnapshot& dialog = run.windows.front();
    ExpectMessageDialog(dialog, "resapply", kMissingNewFileText);
    if (row.mustWrap) {
        ASSERT_EQ(dialog.labels.size(), 1u);
        const ControlSnapshot& label = dialog.labels.front();
        const std::string text = kMissingNewFileText;
        // Each carriage return ends a line, so a text with n of them takes n + 1 lines when
        // nothing wraps. With 2 breaks, for example, the label must show at least 4 lines to prove
        // that one wrapped.
        const auto lineBreaks = static_cast<int>(std::count(text.begin(), text.end(), '\r'));
        EXPECT_GT(LabelLines(label), lineBreaks + 1) << "the lines did not wrap";
        // On the 640 x 480 row the label may be at most 320 pixels wide.
        EXPECT_LE(label.bounds.right - label.bounds.left, row.display.width / 2);
    }
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResApplyDisplayTest,
                         testing::Values(DisplayCase{"Default", kStartDisplaySize, false},
                                         DisplayCase{"Small", DisplaySize{640, 480}, true}),
                         RowName{});

struct CaptionCase {
    const char* name;
    const char* directory; // below the test's own, empty for none
    const char* fileName;
    const char* caption;
    friend void PrintTo(const CaptionCase& row, std::ostream* out) { *out << row.name; }
};

class ResApplyCaptionTest : public ToolTestWithParam<CaptionCase> {};

// The extension is dropped whatever its case, the first letter stays as it is and the rest becomes
// lower case: RESAPPLY.exe gives Resapply, while resapply.exe stays resapply.
TEST_P(ResApplyCaptionTest, CaptionIsTheExecutableNameLowerCasedAfterItsFirstLetter) {
    const CaptionCase& row = GetParam();
    // Either way the directory must end in a backslash, because a file name is appended to it
    // directly below.
    const std::string directory = *row.directory == '\0' ? m_dir.Path() : m_dir.MakeSubdirectory(row.directory);
    const std::string tool = CopyTool("resapply.exe", row.fileName, directory);

    const ChildResult run = Run(tool);

    ASSERT_EQ(run.windows.size(), 1u);
    EXPECT_EQ(run.windows.front().caption, row.caption);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(ReadFileBytes(directory + "ScreenArea_Old.txt"), kStartSizeFile);
}

// The folder row has a dot and blanks ahead of the file name, so a caption cut at the first dot or
// blank of the whole path would come out wrong.
INSTANTIATE_TEST_SUITE_P(Names, ResApplyCaptionTest,
                         testing::Values(CaptionCase{"MixedCase", "", "ResApply.EXE", "Resapply"},
                                         CaptionCase{"UpperCase", "", "RESAPPLY.exe", "Resapply"},
                                         // Only the file name counts, not dots or blanks in the folders.
                                         CaptionCase{"FolderWithDotsAndBlanks", "Tools v1.2 (old)", "resapply.exe",
                                                     "resapply"}),
                         RowName{});

// Where it is started from and what it is given must not matter: only its own directory counts.
struct InvocationCase {
    const char* name;
    bool otherWorkingDirectory;
    const char* arguments;
    friend void PrintTo(const InvocationCase& row, std::ostream* out) { *out << row.name; }
};

class ResApplyInvocationTest : public ToolTestWithParam<InvocationCase> {};

TEST_P(ResApplyInvocationTest, LooksOnlyBesideItsExecutable) {
    const std::string tool = CopyTool("resapply.exe");
    // A tempting new-size file where the tool must not look.
    const std::string elsewhere = m_dir.MakeSubdirectory("elsewhere");
    // The bait is a valid file: a tool that read it would switch to 800 x 600 and show no
    // missing-file dialog, which the checks below would catch.
    WriteFileBytes(elsewhere + "ScreenArea_New.txt", "800\r\n600\r\n");
    ChildOptions options;
    options.program = tool;
    options.arguments = GetParam().arguments;
    if (GetParam().otherWorkingDirectory) options.workingDirectory = elsewhere;
    options.readFonts = true;

    const ChildResult run = RunChild(options);

    ASSERT_EQ(run.windows.size(), 1u) << "the missing-file dialog did not come up";
    ExpectMessageDialog(run.windows.front(), "resapply", kMissingNewFileText);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(CurrentDisplaySize(), kStartDisplaySize);
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_Old.txt"), kStartSizeFile);
    // An old-size file in this listing would mean that the tool had written to its working
    // directory.
    EXPECT_EQ(DirectoryEntries(elsewhere), std::vector<std::string>{"ScreenArea_New.txt"});
}

// The second row keeps the default working directory and passes a size, the bait's relative path
// and a switch, all of which the tool must ignore.
INSTANTIATE_TEST_SUITE_P(Starts, ResApplyInvocationTest,
                         testing::Values(InvocationCase{"OtherWorkingDirectory", true, ""},
                                         InvocationCase{"ExtraArguments", false,
                                                        "800 600 elsewhere\\ScreenArea_New.txt /s"}),
                         RowName{});

// The name exists but is not a file. The run must end like one without the file, in the dialog
// with exit code 0, not in a failure report from trying to open a directory.
TEST_F(ResApplyTest, DirectoryNamedLikeTheNewFileCountsAsMissing) {
    const std::string tool = CopyTool("resapply.exe");
    m_dir.MakeSubdirectory("ScreenArea_New.txt");

    const ChildResult run = Run(tool);

    ASSERT_EQ(run.windows.size(), 1u);
    ExpectMessageDialog(run.windows.front(), "resapply", kMissingNewFileText);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(CurrentDisplaySize(), kStartDisplaySize);
}

// The expected text comes from a function because the read-only row quotes a path known only once
// the test has its directory. Lambdas without captures convert to this plain function pointer.
struct FailureCase {
    const char* name;
    std::string newFile;
    // When empty, no old file exists before the run and the tool creates it.
    std::optional<std::string> readOnlyOldFile;
    const char* className;
    // What follows the report's first line, given the tool's directory.
    std::string (*rest)(const std::string& directory);
    friend void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }
};

class ResApplyFailureTest : public ToolTestWithParam<FailureCase> {};

TEST_P(ResApplyFailureTest, EndsInTheFailureReportWithExitCode1) {
    const FailureCase& row = GetParam();
    const std::string tool = CopyTool("resapply.exe");
    WriteFileBytes(m_dir / "ScreenArea_New.txt", row.newFile);
    if (row.readOnlyOldFile) {
        WriteFileBytes(m_dir / "ScreenArea_Old.txt", *row.readOnlyOldFile);
        // Set only after the content is written, since a read-only file could not be opened for
        // writing.
        SetAttributes(m_dir / "ScreenArea_Old.txt", FILE_ATTRIBUTE_READONLY);
    }

    const ChildResult run = Run(tool, PressOkAfterScreenshot(std::string("failure-report-") + row.name));

    ExpectFailureReport(run, row.className, "resapply.exe", row.rest(m_dir.Path()));
    EXPECT_EQ(CurrentDisplaySize(), kStartDisplaySize);
    // Bad input is noticed only after the old size is recorded, so those rows expect 1024 and 768.
    // The read-only row must keep its 1280 and 1024.
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_Old.txt"), row.readOnlyOldFile.value_or(kStartSizeFile));
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_New.txt"), row.newFile);
}

// The rows also fix the order of work. The second line is read and converted first: with abc and
// xyz the report names xyz, and an empty file fails on index 1, not 0. The width row therefore
// needs a valid height, 600, for its own error to show (8OO is written with letters). A size of -1
// is a valid integer, so it passes conversion and fails only at the display switch.
INSTANTIATE_TEST_SUITE_P(
    Causes, ResApplyFailureTest,
    testing::Values(
        FailureCase{"NeitherLineANumber", "abc\r\nxyz", std::nullopt, "EConvertError",
                    [](const std::string&) { return std::string("'xyz' is not a valid integer value.\r\n"); }},
        FailureCase{"WidthNotANumber", "8OO\r\n600\r\n", std::nullopt, "EConvertError",
                    [](const std::string&) { return std::string("'8OO' is not a valid integer value.\r\n"); }},
        FailureCase{"OneLine", "800\r\n", std::nullopt, "EStringListError",
                    [](const std::string&) { return std::string("List index out of bounds (1).\r\n"); }},
        FailureCase{"EmptyFile", "", std::nullopt, "EStringListError",
                    [](const std::string&) { return std::string("List index out of bounds (1).\r\n"); }},
        FailureCase{"RefusedSize", "1234\r\n567\r\n", std::nullopt, "EDisplayModeError",
                    [](const std::string&) {
                        // This row relies on the display offering no 1234 x 567 mode. The unequal
                        // numbers also show that the first line is the width.
                        return std::string(
                            "Cannot switch the display to 1234 x 567. The graphics mode is not supported.\r\n");
                    }},
        FailureCase{"NegativeSize", "-1\r\n-1\r\n", std::nullopt, "EDisplayModeError",
                    [](const std::string&) {
                        return std::string(
                            "Cannot switch the display to -1 x -1. The graphics mode is not supported.\r\n");
                    }},
        FailureCase{"ReadOnlyOldFile", "800\r\n600\r\n", "1280\r\n1024\r\n", "EFCreateError",
                    [](const std::string& directory) {
                        // The reason is taken from the system at run time, so the expected text
                        // does not depend on the system's wording.
                        return "Cannot create file \"" + FullPath(directory + "ScreenArea_Old.txt") + "\". " +
                               SystemMessage(ERROR_ACCESS_DENIED) + ".\r\n";
                    }}),
    RowName{});

} // namespace
