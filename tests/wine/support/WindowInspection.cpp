/*
 * Takes a snapshot of another process's windows for tests to check. VisibleWindowsOf finds the
 * top-level windows of a process, and Inspect reads one of them: its own properties first, then
 * its children, sorted by window class into labels, buttons and icons. Text is read without a
 * message, while the icon query goes through AskWindow, whose timeout keeps a hung program from
 * blocking the test forever.
 */
#include "WindowInspection.h"

#include "ControlFont.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ProcessWindows {
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM context) {
    auto& found = *reinterpret_cast<ProcessWindows*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == found.processId && ::IsWindowVisible(window)) found.windows.push_back(window);
    // TRUE keeps the enumeration going; a process may own several windows.
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM context) {
    reinterpret_cast<std::vector<HWND>*>(context)->push_back(child);
    return TRUE;
}

std::string ClassNameOf(HWND window) {
    char name[256] = {};
    const int length = ::GetClassNameA(window, name, sizeof name);
    return {name, static_cast<std::size_t>(length > 0 ? length : 0)};
}

// Ignores case, so "STATIC" and "Static" are the same class. A failed class lookup gives an empty
// name, which matches neither class asked for here.
bool IsClass(HWND window, const char* name) {
    return ::lstrcmpiA(ClassNameOf(window).c_str(), name) == 0;
}

ControlSnapshot InspectControl(HWND control, HWND parent, std::optional<ControlFontReader>& fonts) {
    ControlSnapshot snapshot;
    snapshot.window = control;
    // The rectangle is then mapped as two points from screen to client coordinates: with the
    // parent's client origin at (100, 50), a left top corner of (110, 70) becomes (10, 20).
    snapshot.text = WindowText(control);
    ::GetWindowRect(control, &snapshot.bounds);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&snapshot.bounds), 2);
    // An empty reader means fonts were not asked for, so both the font and the failure text stay
    // empty.
    if (fonts) {
        snapshot.font = fonts->FontOf(control);
        if (!snapshot.font) snapshot.fontFailure = fonts->Failure();
    }
    return snapshot;
}

} // namespace

LRESULT AskWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR answer = 0;
    // A timeout or failure gives 0, which a caller cannot tell from a window that really answered
    // 0.
    if (::SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kWindowAnswerTimeout, &answer) == 0)
        return 0;
    return static_cast<LRESULT>(answer);
}

std::vector<HWND> VisibleWindowsOf(DWORD processId) {
    ProcessWindows found{.processId = processId, .windows = {}};
    ::EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

std::string WindowText(HWND window) {
    // InternalGetWindowText would do too, but GetWindowTextA on another process's window already reads the
    // stored text instead of sending WM_GETTEXT.
    std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(window)) + 1, '\0');
    // The buffer has one byte extra for the terminator; the count actually copied sets the final
    // length, and is 0 on failure.
    text.resize(static_cast<std::size_t>(::GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

WindowSnapshot Inspect(HWND window, HANDLE fontsOf) {
    WindowSnapshot snapshot;
    snapshot.window = window;
    snapshot.owner = ::GetWindow(window, GW_OWNER);
    snapshot.className = ClassNameOf(window);
    snapshot.caption = WindowText(window);
    ::GetWindowRect(window, &snapshot.bounds);
    ::GetClientRect(window, &snapshot.client);
    std::optional<ControlFontReader> fonts;
    if (fontsOf != nullptr) fonts.emplace(fontsOf);

    // EnumChildWindows also visits children of children, so nested controls are collected too.
    std::vector<HWND> children;
    ::EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        const auto style = static_cast<DWORD>(::GetWindowLongA(child, GWL_STYLE));
        if (IsClass(child, "Static")) {
            // The type is a number in the low bits, not a set of flags, so it is masked out before
            // comparing: 0x50000003 gives 3, SS_ICON.
            const DWORD type = style & SS_TYPEMASK;
            if (type == SS_ICON) {
                // Once one icon is found, later icon statics are not asked.
                snapshot.hasIcon = snapshot.hasIcon || AskWindow(child, STM_GETICON) != 0;
            } else if (type != SS_BITMAP && type != SS_ENHMETAFILE) {
                snapshot.labels.push_back(InspectControl(child, window, fonts));
            }
        } else if (IsClass(child, "Button")) {
            snapshot.buttons.push_back(InspectControl(child, window, fonts));
        }
    }
    if (HWND text = ::GetDlgItem(window, 0xFFFF)) snapshot.messageBoxText = WindowText(text);
    return snapshot;
}
