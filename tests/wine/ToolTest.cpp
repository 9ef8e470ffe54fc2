#include "ToolTest.h"

#include "support/FailureReport.h"
#include "support/Input.h"
#include "support/Screenshot.h"

#include <cstdlib>

WindowHandler CloseBy(CloseMethod method) {
    return [method](const WindowSnapshot& window, HANDLE) {
        switch (method) {
        case CloseMethod::Enter: EXPECT_TRUE(PressKey(window.window, VK_RETURN)) << "could not press Enter"; break;
        case CloseMethod::Escape: EXPECT_TRUE(PressKey(window.window, VK_ESCAPE)) << "could not press Esc"; break;
        case CloseMethod::CloseBox: EXPECT_TRUE(ClickCloseBox(window.window)) << "could not click the close box"; break;
        }
    };
}

WindowHandler PressOkAfterScreenshot(std::string screenshotName) {
    return [name = std::move(screenshotName)](const WindowSnapshot& window, HANDLE) {
        EXPECT_TRUE(SaveScreenshotIfRequested(name, window.window)) << "could not save the screenshot " << name;
        PressOk(window.window);
    };
}

void ExpectMessageDialog(const WindowSnapshot& window, const std::string& caption, const std::string& text) {
    EXPECT_EQ(window.caption, caption);
    EXPECT_EQ(window.staticTexts, std::vector<std::string>{text});
    EXPECT_EQ(window.buttonTexts, std::vector<std::string>{"OK"});
    EXPECT_FALSE(window.hasIcon);
    // Centred by the tool's own arithmetic; allow a few pixels for a window manager's rounding.
    const DisplaySize display = CurrentDisplaySize();
    const int centreX = (window.bounds.left + window.bounds.right) / 2;
    const int centreY = (window.bounds.top + window.bounds.bottom) / 2;
    EXPECT_NEAR(centreX, display.width / 2.0, 8.0);
    EXPECT_NEAR(centreY, display.height / 2.0, 8.0);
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
    const auto parts = ParseFailureReport(report.messageBoxText);
    ASSERT_TRUE(parts.has_value()) << "first line is not \"Exception <class> in module <module> at <8 hex>.\": "
                                   << testing::PrintToString(report.messageBoxText);
    EXPECT_EQ(parts->className, className);
    EXPECT_EQ(parts->module, module);
    EXPECT_EQ(parts->rest, rest);
}
