// resapply on a disk with no room left for ScreenArea_Old.txt. The disk is a tmpfs that tests/wine/full-disk.sh
// mounts and fills around this group; its Windows path comes in RESTOOLS_FULL_DISK.
#include "ToolTest.h"

#include "support/ChildProcess.h"
#include "support/Display.h"
#include "support/Files.h"
#include "support/Input.h"
#include "support/WindowInspection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The prepared directory, ending in a backslash, or nothing when this run has no full disk.
std::optional<std::string> FullDiskDirectory() {
    const char* directory = std::getenv("RESTOOLS_FULL_DISK");
    if (directory == nullptr || *directory == '\0') return std::nullopt;
    std::string path = directory;
    if (path.back() != '\\') path += '\\';
    return path;
}

class FullDiskTest : public testing::Test {
protected:
    void SetUp() override {
        const auto directory = FullDiskDirectory();
        if (!directory) GTEST_SKIP() << "RESTOOLS_FULL_DISK is not set: no full disk prepared for this run";
        m_dir = *directory;
        ASSERT_TRUE(PathExists(m_dir + "resapply.exe")) << "nothing prepared in " << m_dir;
        ASSERT_FALSE(PathExists(m_dir + "ScreenArea_Old.txt")) << "left over from an earlier run";
        ULARGE_INTEGER available{};
        ASSERT_TRUE(::GetDiskFreeSpaceExA(m_dir.c_str(), &available, nullptr, nullptr));
        ASSERT_EQ(available.QuadPart, 0u) << "the disk is not full";
        ASSERT_TRUE(SwitchDisplay(kStartDisplaySize));
    }

    void TearDown() override {
        EXPECT_TRUE(SwitchDisplay(kStartDisplaySize));
        // Whatever the run left, the next run must find the disk as prepared.
        if (!m_dir.empty()) ::DeleteFileA((m_dir + "ScreenArea_Old.txt").c_str());
    }

    std::string m_dir;
};

TEST_F(FullDiskTest, OldFileThatDoesNotFitEndsInWriteError) {
    ChildOptions options;
    options.program = m_dir + "resapply.exe";
    options.onWindow = [](const WindowSnapshot& window, HANDLE) { PressOk(window.window); };

    const ChildResult run = RunChild(options);

    ASSERT_TRUE(run.started);
    ExpectFailureReport(run, "EWriteError", "resapply.exe", "Stream write error.\r\n");
    // It stops there: no switch to the size in the new-size file beside it.
    EXPECT_EQ(CurrentDisplaySize(), kStartDisplaySize);
    EXPECT_EQ(ReadFileBytes(m_dir + "ScreenArea_New.txt"), "800\r\n600\r\n");
}

} // namespace
