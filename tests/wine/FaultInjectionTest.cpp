// resapply run while something outside it gets in the way: files other programs hold open, a second run at
// the same moment.
#include "ToolTest.h"

#include "support/ChildProcess.h"
#include "support/Display.h"
#include "support/FailureReport.h"
#include "support/Files.h"
#include "support/HeldFile.h"
#include "support/Input.h"
#include "support/RowName.h"
#include "support/WindowInspection.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kStartSizeFile = "1024\r\n768\r\n";
constexpr const char* kNewSizeFile = "800\r\n600\r\n";

struct HeldFileCase {
    const char* name;
    const char* heldName;                   // held open by this process while the tool runs
    DWORD access;                           // of the held handle
    DWORD shareMode;                        // of the held handle
    std::optional<std::string> oldFile;     // ScreenArea_Old.txt before the run, none when empty
    const char* className;                  // of the failure report
    const char* action;                     // "Cannot open file" or "Cannot create file"
    std::optional<std::string> oldAfterRun; // ScreenArea_Old.txt after the run
    friend void PrintTo(const HeldFileCase& row, std::ostream* out) { *out << row.name; }
};

class FaultInjectionHeldFileTest : public ToolTestWithParam<HeldFileCase> {};

TEST_P(FaultInjectionHeldFileTest, EndsInTheReportAndLosesNothing) {
    const HeldFileCase& row = GetParam();
    const std::string tool = CopyTool("resapply.exe");
    WriteFileBytes(m_dir / "ScreenArea_New.txt", kNewSizeFile);
    if (row.oldFile) WriteFileBytes(m_dir / "ScreenArea_Old.txt", *row.oldFile);
    std::optional<HeldFile> held;
    held.emplace(m_dir / row.heldName, row.access, row.shareMode);
    ASSERT_TRUE(held->IsOpen()) << "could not hold " << row.heldName << ": error " << held->OpenError();

    const ChildResult run = Run(tool, PressOkAfterScreenshot(std::string("fault-injection-") + row.name));
    held.reset();

    const std::string rest = std::string(row.action) + " \"" + FullPath(m_dir / row.heldName) + "\". " +
                             SystemMessage(ERROR_SHARING_VIOLATION) + ".\r\n";
    ExpectFailureReport(run, row.className, "resapply.exe", rest);
    EXPECT_EQ(CurrentDisplaySize(), kStartDisplaySize);
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_Old.txt"), row.oldAfterRun);
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_New.txt"), kNewSizeFile);
    EXPECT_EQ(DirectoryEntries(m_dir.Path()),
              (std::vector<std::string>{"ScreenArea_New.txt", "ScreenArea_Old.txt", "resapply.exe"}));
}

INSTANTIATE_TEST_SUITE_P(
    Holders, FaultInjectionHeldFileTest,
    testing::Values(
        // The old size is recorded before the new-size file is opened, and stays recorded.
        HeldFileCase{"NewFileHeldForWriting", "ScreenArea_New.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     std::nullopt, "EFOpenError", "Cannot open file", kStartSizeFile},
        HeldFileCase{"NewFileHeldExclusively", "ScreenArea_New.txt", GENERIC_READ, 0, std::nullopt, "EFOpenError",
                     "Cannot open file", kStartSizeFile},
        // A holder that lets others read but not write: the old file keeps its bytes.
        HeldFileCase{"OldFileHeldForReading", "ScreenArea_Old.txt", GENERIC_READ, FILE_SHARE_READ, "1280\r\n1024\r\n",
                     "EFCreateError", "Cannot create file", "1280\r\n1024\r\n"},
        HeldFileCase{"OldFileHeldForWriting", "ScreenArea_Old.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                     "640\n480", "EFCreateError", "Cannot create file", "640\n480"}),
    RowName{});

class FaultInjectionTest : public ToolTest {};

bool IsFileFailure(const std::string& className) {
    return className == "EFCreateError" || className == "EFOpenError";
}

// The checks on one of two runs started together: it finished, or it reported a file it could not have.
// Returns whether it finished.
bool FinishedOrReportedAFile(const ChildResult& run) {
    EXPECT_TRUE(run.exited);
    if (run.exitCode == 0) {
        EXPECT_TRUE(run.windows.empty()) << "a run that finished showed " << run.windows.front().messageBoxText;
        return true;
    }
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.windows.size(), 1u) << "a failed run must show the failure report alone";
    if (run.windows.empty()) return false;
    const auto parts = ParseFailureReport(run.windows.front().messageBoxText);
    EXPECT_TRUE(parts.has_value()) << testing::PrintToString(run.windows.front().messageBoxText);
    if (parts) {
        EXPECT_TRUE(IsFileFailure(parts->className)) << run.windows.front().messageBoxText;
        EXPECT_EQ(parts->module, "resapply.exe");
    }
    return false;
}

// Both runs want ScreenArea_Old.txt to themselves. Whichever way they interleave, each either finishes or
// reports a file it could not have, and the old file holds one whole record, never a mix or nothing. How
// they interleave is up to the scheduler: a few rounds give it several chances.
TEST_F(FaultInjectionTest, TwoRunsStartedTogetherLeaveOneWholeOldRecord) {
    const std::string tool = CopyTool("resapply.exe");
    WriteFileBytes(m_dir / "ScreenArea_New.txt", kNewSizeFile);
    ChildOptions options;
    options.program = tool;
    options.onWindow = [](const WindowSnapshot& window, HANDLE) { PressOk(window.window); };

    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(SwitchDisplay(kStartDisplaySize));
        ::DeleteFileA((m_dir / "ScreenArea_Old.txt").c_str());

        const std::vector<ChildResult> runs = RunChildrenTogether({options, options});

        const bool firstFinished = FinishedOrReportedAFile(runs[0]);
        const bool secondFinished = FinishedOrReportedAFile(runs[1]);
        // The one that failed could do so only while the other held the file.
        EXPECT_TRUE(firstFinished || secondFinished);
        EXPECT_EQ(CurrentDisplaySize(), (DisplaySize{800, 600}));
        const auto oldFile = ReadFileBytes(m_dir / "ScreenArea_Old.txt");
        EXPECT_TRUE(oldFile == kStartSizeFile || oldFile == kNewSizeFile) << testing::PrintToString(oldFile);
        EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_New.txt"), kNewSizeFile);
    }
}

} // namespace
