#pragma once

#include "support/ChildProcess.h"
#include "support/Display.h"
#include "support/Files.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

inline constexpr const char* kMissingNewFileText =
    "Da bi rezolucija bila promenjena mora postojati datoteka \"ScreenArea_New.txt\"!\r"
    "U prvom redu treba da pise sirina ekrana (width), npr 800, u drugom redu visina ekrana (height), npr 600.\r"
    "Time se dobija rezolucija 800x600.";

inline constexpr const char* kMissingOldFileText =
    "Da bi program mogao da vrati rezoluciju datoteka \"ScreenArea_Old.txt\" mora postojati!";

enum class CloseMethod { Enter, Escape, CloseBox, OkButton };

// Closes a message dialog the way a user would (OkButton: a mouse click in the middle of the OK button); a
// failure to deliver the input is a test failure, and the run then ends at its timeout.
WindowHandler CloseBy(CloseMethod method);

// Presses OK on whatever window comes up, after saving a picture of the screen under `screenshotName` when
// pictures are asked for.
WindowHandler PressOkAfterScreenshot(std::string screenshotName);

// The tool's message dialog: `caption`, one label holding exactly `text`, one "OK" button, no icon, centred
// on the display; laid out so that the user can read and press it, measured in the controls' own fonts (the
// run must have read them, as ToolTestBase::Run does): the label in the system's message font, inside the
// client area, no wider than half the display and large enough for the whole text wrapped at its width; the
// button inside the client area below the label, centred, at least a line of its font tall and wider than "OK";
// the two at least an average character of the label's font from the client area's edges and from each other.
void ExpectMessageDialog(const WindowSnapshot& window, const std::string& caption, const std::string& text);

// The lines of its own font that a label has room for; 0 when its font was not read.
int LabelLines(const ControlSnapshot& label);

// A run that ended in exactly one failure report and exit code 1, the report naming `className` raised in
// `module`, with `rest` after its first line.
void ExpectFailureReport(const ChildResult& run, const std::string& className, const std::string& module,
                         const std::string& rest);

// Every display test starts from, and leaves behind, the virtual desktop's own size, and works in a fresh
// directory of its own.
template <typename Base> class ToolTestBase : public Base {
protected:
    void SetUp() override { ASSERT_TRUE(SwitchDisplay(kStartDisplaySize)) << "display is " << CurrentDisplaySize(); }
    void TearDown() override { EXPECT_TRUE(SwitchDisplay(kStartDisplaySize)); }

    // Copies one of the tools beside this program into `directory` (the test's own by default), under its own
    // name or `as`, and returns the copy's path.
    std::string CopyTool(std::string_view tool, std::string_view as = {}, std::string directory = {}) const {
        if (directory.empty()) directory = m_dir.Path();
        const std::string copy = directory + std::string(as.empty() ? tool : as);
        CopyFileTo(TestProgramDirectory() + std::string(tool), copy);
        return copy;
    }

    // The same into a directory whose name the ANSI code page may not spell.
    std::wstring CopyTool(std::string_view tool, const std::wstring& directory) const {
        const std::wstring copy = directory + Widen(std::string(tool));
        CopyFileTo(Widen(TestProgramDirectory() + std::string(tool)), copy);
        return copy;
    }

    // Runs the program and waits for it to end; each window it shows is inspected, fonts included, and handed to
    // `onWindow`.
    static ChildResult Run(const std::string& program, WindowHandler onWindow = {}) {
        ChildOptions options;
        options.program = program;
        return RunWith(options, std::move(onWindow));
    }

    static ChildResult Run(const std::wstring& program, WindowHandler onWindow = {}) {
        ChildOptions options;
        options.wideProgram = program;
        return RunWith(options, std::move(onWindow));
    }

    TempDirectory m_dir;

private:
    static ChildResult RunWith(ChildOptions& options, WindowHandler onWindow) {
        options.onWindow = std::move(onWindow);
        options.readFonts = true;
        ChildResult result = RunChild(options);
        EXPECT_TRUE(result.started) << "could not start " << options.program << options.wideProgram;
        return result;
    }
};

using ToolTest = ToolTestBase<testing::Test>;
template <typename Param> using ToolTestWithParam = ToolTestBase<testing::TestWithParam<Param>>;
