// The tools at a scale of 150 % (144 dots per inch): they are DPI-aware, so they read and set the display's
// size in true pixels, where a program that is not DPI-aware sees the size scaled down. Each program takes the
// scale when it starts: the tools and the probe, started after the fixture has set it, run at 144, while this
// program keeps the 96 it started with. It is DPI-aware (WineTestMain), so what it reads of the display's size
// is in true pixels either way; another process's windows it would see mapped from 144 to 96, so no layout is
// checked here.
#include "ToolTest.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "support/ChildProcess.h"
#include "support/Display.h"
#include "support/Files.h"

#include <string>

namespace {

constexpr DWORD kScaledDpi = 144;
constexpr const char* kDesktopKey = "Control Panel\\Desktop";

// The size that a program that is not DPI-aware is given at kScaledDpi, as the system rounds it.
DisplaySize Scaled(DisplaySize size) {
    return {.width = ::MulDiv(size.width, USER_DEFAULT_SCREEN_DPI, kScaledDpi),
            .height = ::MulDiv(size.height, USER_DEFAULT_SCREEN_DPI, kScaledDpi)};
}

// The user's scale, which programs read when they start: set for the test and taken away after it, back to the
// machine-wide 96 dots per inch (not put back as it was, which would keep for good a value a killed run left).
bool SetUserDpi(DWORD dpi) {
    return ::RegSetKeyValueA(HKEY_CURRENT_USER, kDesktopKey, "LogPixels", REG_DWORD, &dpi, sizeof dpi) == ERROR_SUCCESS;
}

bool RemoveUserDpi() {
    const LSTATUS status = ::RegDeleteKeyValueA(HKEY_CURRENT_USER, kDesktopKey, "LogPixels");
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

class ScaledDisplayTest : public ToolTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetUserDpi(kScaledDpi));
        ToolTest::SetUp();
    }
    void TearDown() override {
        ToolTest::TearDown();
        EXPECT_TRUE(RemoveUserDpi());
    }
};

TEST_F(ScaledDisplayTest, ProgramThatIsNotDpiAwareSeesTheSizeScaledDown) {
    ChildOptions options;
    options.program = TestProgramDirectory() + "metrics_probe.exe";
    options.arguments = m_dir / "metrics.txt";

    const ChildResult run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    const DisplaySize scaled = Scaled(kStartDisplaySize);
    EXPECT_EQ(ReadFileBytes(m_dir / "metrics.txt").value_or("(no file)"),
              std::to_string(scaled.width) + " " + std::to_string(scaled.height));
    EXPECT_EQ(CurrentDisplaySize(), kStartDisplaySize);
}

TEST_F(ScaledDisplayTest, ResApplyRecordsTheTrueSizeAndSwitchesInTruePixels) {
    const std::string tool = CopyTool("resapply.exe");
    WriteFileBytes(m_dir / "ScreenArea_New.txt", "800\r\n600\r\n");

    const ChildResult run = Run(tool);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.windows.empty()) << "showed " << run.windows.front().messageBoxText;
    EXPECT_EQ(ReadFileBytes(m_dir / "ScreenArea_Old.txt").value_or("(no file)"), "1024\r\n768\r\n");
    EXPECT_EQ(CurrentDisplaySize(), (DisplaySize{800, 600}));
}

TEST_F(ScaledDisplayTest, ResRevertSwitchesBackToTheTrueSize) {
    const std::string tool = CopyTool("resrevert.exe");
    WriteFileBytes(m_dir / "ScreenArea_Old.txt", "1024\r\n768\r\n");
    ASSERT_TRUE(SwitchDisplay({800, 600}));

    const ChildResult run = Run(tool);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.windows.empty()) << "showed " << run.windows.front().messageBoxText;
    EXPECT_EQ(CurrentDisplaySize(), kStartDisplaySize);
}

} // namespace
