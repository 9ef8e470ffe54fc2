/*
 * Answers a tool's window while the child runs, and judges it afterwards from the snapshots kept
 * in the run's result. The two handler factories return callbacks that send keys or clicks to the
 * live window; the checks work from recorded bounds, texts and fonts. The message dialog check
 * compares texts and position first, then measures the layout in three steps. It asks for the
 * display's size at the time of the check, so the display must still have the size the dialog was
 * centred on. An ASSERT in a helper ends that helper alone, not the calling test.
 */
#include "ToolTest.h"

#include "support/ChildProcess.h"
#include "support/Display.h"
#include "support/FailureReport.h"
#include "support/Input.h"
#include "support/Screenshot.h"
#include "support/TextMeasure.h"
#include "support/WindowInspection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps the controls' order, so comparing the result with a one-element vector checks number and
// text at once.
std::vector<std::string> TextsOf(const std::vector<ControlSnapshot>& controls) {
    std::vector<std::string> texts;
    texts.reserve(controls.size());
    for (const ControlSnapshot& control : controls) texts.push_back(control.text);
    return texts;
}

int Width(const RECT& rect) {
    return static_cast<int>(rect.right - rect.left);
}

int Height(const RECT& rect) {
    return static_cast<int>(rect.bottom - rect.top);
}

// The distance from `inner` to the nearest edge of `outer`; negative when it sticks out.
long GapToEdges(const RECT& inner, const RECT& outer) {
    // The smallest of the four side distances: (10, 10)-(90, 40) in (0, 0)-(100, 60) gives 10, and
    // with a right edge of 105 it gives -5. Both rectangles must be in the same coordinates.
    return std::min(
        {inner.left - outer.left, inner.top - outer.top, outer.right - inner.right, outer.bottom - inner.bottom});
}

// Touching an edge still counts as inside, since a gap of 0 passes.
bool Inside(const RECT& inner, const RECT& outer) {
    return GapToEdges(inner, outer) >= 0;
}

std::string Describe(const RECT& rect) {
    std::ostringstream text;
    text << "(" << rect.left << ", " << rect.top << ")-(" << rect.right << ", " << rect.bottom << ")";
    return text.str();
}

std::string Describe(const WindowSnapshot& window, const ControlSnapshot& label, const ControlSnapshot& button) {
    return "button " + Describe(button.bounds) + ", label " + Describe(label.bounds) + ", client area " +
           Describe(window.client);
}

LOGFONTA SystemMessageFont() {
    NONCLIENTMETRICSA metrics{};
    // Has to be filled in before the call, which uses it to tell which layout of the structure it
    // is given.
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    return metrics.lfMessageFont;
}

// The label in the system's message font, showing the whole text within the client area, wrapped at no more
// than half the display's width.
void ExpectLabelShowsWholeText(const WindowSnapshot& window, const ControlSnapshot& label, const std::string& text) {
    // Without a font the optional is empty and must not be dereferenced below.
    ASSERT_TRUE(label.font.has_value()) << "the label's font was not read: " << label.fontFailure;
    const LOGFONTA messageFont = SystemMessageFont();
    EXPECT_STREQ(label.font->lfFaceName, messageFont.lfFaceName);
    EXPECT_EQ(label.font->lfHeight, messageFont.lfHeight);

    // Wrapped at the width the label really has, so the height check below tells whether all the
    // lines that width leads to fit.
    const SIZE needed = TextMeasure(*label.font).Wrapped(text, Width(label.bounds));
    EXPECT_LE(needed.cx, Width(label.bounds)) << "label " << Describe(label.bounds);
    EXPECT_LE(needed.cy, Height(label.bounds)) << "label " << Describe(label.bounds) << " cuts off lines";
    EXPECT_TRUE(Inside(label.bounds, window.client))
        << "label " << Describe(label.bounds) << ", client area " << Describe(window.client);
    EXPECT_LE(Width(label.bounds), CurrentDisplaySize().width / 2) << "wider than half the display";
}

// The OK button within the client area, below the label, centred, large enough for its text.
void ExpectButtonUsable(const WindowSnapshot& window, const ControlSnapshot& label, const ControlSnapshot& button) {
    ASSERT_TRUE(button.font.has_value()) << "the button's font was not read: " << button.fontFailure;
    const std::string where = Describe(window, label, button);
    EXPECT_TRUE(Inside(button.bounds, window.client)) << where;
    EXPECT_GE(button.bounds.top, label.bounds.bottom) << "overlaps the label: " << where;
    const long leftGap = button.bounds.left - window.client.left;
    const long rightGap = window.client.right - button.bounds.right;
    // An odd remainder cannot be split evenly: a 100 pixel button in a 301 pixel client area has
    // gaps of 100 and 101.
    EXPECT_LE(std::abs(leftGap - rightGap), 2) << "not centred: " << where;

    const TextMeasure measure(*button.font);
    EXPECT_GE(Height(button.bounds), measure.LineHeight()) << where;
    EXPECT_GE(Width(button.bounds), measure.OneLine(button.text).cx) << where;
}

// The label and the button at least one average character of the dialog's text font (the label's, which the
// tool lays the dialog out by) from the client area's edges and from each other.
void ExpectMargins(const WindowSnapshot& window, const ControlSnapshot& label, const ControlSnapshot& button) {
    ASSERT_TRUE(label.font.has_value()) << "the label's font was not read: " << label.fontFailure;
    const int margin = TextMeasure(*label.font).AverageCharWidth();
    const std::string where = Describe(window, label, button);
    EXPECT_GE(GapToEdges(label.bounds, window.client), margin) << "label to the client area's edge: " << where;
    EXPECT_GE(GapToEdges(button.bounds, window.client), margin) << "button to the client area's edge: " << where;
    EXPECT_GE(button.bounds.top - label.bounds.bottom, margin) << "label to button: " << where;
}

} // namespace

WindowHandler CloseBy(CloseMethod method) {
    // Captures by value, because the handler runs after CloseBy has returned.
    return [method](const WindowSnapshot& window, HANDLE) {
        switch (method) {
        case CloseMethod::Enter: EXPECT_TRUE(PressKey(window.window, VK_RETURN)) << "could not press Enter"; break;
        case CloseMethod::Escape: EXPECT_TRUE(PressKey(window.window, VK_ESCAPE)) << "could not press Esc"; break;
        case CloseMethod::CloseBox: EXPECT_TRUE(ClickCloseBox(window.window)) << "could not click the close box"; break;
        case CloseMethod::OkButton: {
            const auto ok =
                std::ranges::find_if(window.buttons, [](const ControlSnapshot& button) { return button.text == "OK"; });
            // The end test comes first, so a dialog without an OK button fails here and is not
            // dereferenced.
            EXPECT_TRUE(ok != window.buttons.end() && ClickCentreOf(ok->window)) << "could not click OK";
            break;
        }
        }
    };
}

WindowHandler PressOkAfterScreenshot(std::string screenshotName) {
    return [name = std::move(screenshotName)](const WindowSnapshot& window, HANDLE) {
        // The picture has to come before the press, which closes the window. A failed save is only
        // recorded, so OK is still pressed and the run can end.
        EXPECT_TRUE(SaveScreenshotIfRequested(name, window.window)) << "could not save the screenshot " << name;
        PressOk(window.window);
    };
}

void ExpectMessageDialog(const WindowSnapshot& window, const std::string& caption, const std::string& text) {
    EXPECT_EQ(window.caption, caption);
    EXPECT_EQ(TextsOf(window.labels), std::vector<std::string>{text});
    EXPECT_EQ(TextsOf(window.buttons), std::vector<std::string>{"OK"});
    EXPECT_FALSE(window.hasIcon);
    // Centred by the tool's own arithmetic; allow a few pixels for a window manager's rounding.
    const DisplaySize display = CurrentDisplaySize();
    const int centreX = (window.bounds.left + window.bounds.right) / 2;
    const int centreY = (window.bounds.top + window.bounds.bottom) / 2;
    // On a display 1024 wide, centres from 504 to 520 pass.
    EXPECT_NEAR(centreX, display.width / 2.0, 8.0);
    EXPECT_NEAR(centreY, display.height / 2.0, 8.0);
    // The text comparisons above have already reported a wrong number of controls; this return
    // keeps front() off an empty vector.
    if (window.labels.size() != 1 || window.buttons.size() != 1) return;
    ExpectLabelShowsWholeText(window, window.labels.front(), text);
    ExpectButtonUsable(window, window.labels.front(), window.buttons.front());
    ExpectMargins(window, window.labels.front(), window.buttons.front());
}

int LabelLines(const ControlSnapshot& label) {
    if (!label.font) return 0;
    // Integer division drops a partly visible line: a height of 40 with lines of 13 gives 3.
    return Height(label.bounds) / TextMeasure(*label.font).LineHeight();
}

void ExpectFailureReport(const ChildResult& run, const std::string& className, const std::string& module,
                         const std::string& rest) {
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 1u);
    ASSERT_EQ(run.windows.size(), 1u) << "expected the failure report alone";
    const WindowSnapshot& report = run.windows.front();
    EXPECT_EQ(report.className, "#32770");
    EXPECT_EQ(report.caption, "Application Error");
    EXPECT_EQ(report.owner, nullptr);
    // Splits off the first line. The address in it is not compared, only the class, the module and
    // the remaining text, which must match to its last line break.
    const auto parts = ParseFailureReport(report.messageBoxText);
    ASSERT_TRUE(parts.has_value()) << "first line is not \"Exception <class> in module <module> at <8 hex>.\": "
                                   << testing::PrintToString(report.messageBoxText);
    EXPECT_EQ(parts->className, className);
    EXPECT_EQ(parts->module, module);
    EXPECT_EQ(parts->rest, rest);
}
