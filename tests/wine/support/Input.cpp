#include "Input.h"

#include "WindowInspection.h"

#include <array>
#include <optional>

// INPUT is Win32's tagged union: its type member says which of ki and mi is meant.
// NOLINTBEGIN(cppcoreguidelines-pro-type-union-access)

namespace {

void SendKey(WORD virtualKey) {
    std::array<INPUT, 2> input{};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = virtualKey;
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

// Waits for `condition`, asking again every few milliseconds, for as long as a program that is not hung
// could take; false only when it never came true.
template <typename Condition> bool WaitFor(Condition condition) {
    const ULONGLONG deadline = ::GetTickCount64() + kWindowAnswerTimeout;
    while (!condition()) {
        if (::GetTickCount64() > deadline) return false;
        ::Sleep(20);
    }
    return true;
}

// Absolute mouse coordinates run from 0 to 65535 across the primary display.
LONG Normalised(int pixel, int extent) {
    return static_cast<LONG>(((static_cast<long long>(pixel) * 65536) + extent - 1) / extent);
}

LRESULT HitTest(HWND window, int x, int y) {
    return AskWindow(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
}

// The middle of the close box: first the run of HTCLOSE points along the caption's middle row, from the
// right, then the run up and down through its middle, so that a click never lands on its rim.
std::optional<POINT> FindCloseBox(HWND window) {
    RECT bounds{};
    ::GetWindowRect(window, &bounds);
    POINT clientTop{.x = 0, .y = 0};
    ::ClientToScreen(window, &clientTop);
    const int row = (bounds.top + clientTop.y) / 2;
    bool found = false;
    int right = 0;
    int left = 0;
    for (int x = bounds.right - 1; x >= bounds.left; --x) {
        const bool close = HitTest(window, x, row) == HTCLOSE;
        if (close && !found) right = x;
        if (close) left = x;
        if (!close && found) break;
        found = found || close;
    }
    if (!found) return std::nullopt;
    const int column = (left + right) / 2;
    int top = row;
    int bottom = row;
    while (top > bounds.top && HitTest(window, column, top - 1) == HTCLOSE) --top;
    while (bottom < clientTop.y && HitTest(window, column, bottom + 1) == HTCLOSE) ++bottom;
    return POINT{.x = column, .y = (top + bottom) / 2};
}

// Clicks the left button at `target` on the primary display once the pointer, moved there, is where
// `isOverTarget(cursor)` wants it. Wine's desktop can move the pointer back to where the X server last saw it
// (a crossing event that was on its way when the pointer moved, after a change of the foreground window, say),
// so the move is made again until the pointer stays, and the press and the release carry the position too: a
// press always lands on the target, and a release after a stray move still ends the click there.
template <typename IsOverTarget> bool ClickAt(POINT target, IsOverTarget isOverTarget) {
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    std::array<INPUT, 3> input{};
    for (INPUT& one : input) {
        one.type = INPUT_MOUSE;
        one.mi.dx = Normalised(target.x, width);
        one.mi.dy = Normalised(target.y, height);
    }
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    input[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    input[2].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    if (!WaitFor([&input, &isOverTarget] {
            POINT cursor{};
            if (::GetCursorPos(&cursor) != FALSE && isOverTarget(cursor)) return true;
            ::SendInput(1, input.data(), sizeof(INPUT));
            return false;
        }))
        return false;
    ::SendInput(2, &input[1], sizeof(INPUT));
    return true;
}

} // namespace

// Windows lets a background process take the foreground only just after input; a lone Alt press counts. The
// Alt goes to whichever window has the foreground, so it is sent only when asking alone did not do.
bool BringToForeground(HWND window) {
    bool altSent = false;
    return WaitFor([window, &altSent] {
        if (::GetForegroundWindow() == window) return true;
        ::SetForegroundWindow(window);
        if (::GetForegroundWindow() == window) return true;
        if (!altSent) SendKey(VK_MENU);
        altSent = true;
        return false;
    });
}

bool PressKey(HWND window, WORD virtualKey) {
    if (!BringToForeground(window)) return false;
    SendKey(virtualKey);
    return true;
}

bool ClickCloseBox(HWND window) {
    const auto target = FindCloseBox(window);
    if (!target) return false;
    if (!BringToForeground(window)) return false;
    return ClickAt(*target, [window](POINT cursor) { return HitTest(window, cursor.x, cursor.y) == HTCLOSE; });
}

bool ClickCentreOf(HWND control) {
    RECT bounds{};
    if (::GetWindowRect(control, &bounds) == FALSE) return false;
    HWND window = ::GetAncestor(control, GA_ROOT);
    if (!BringToForeground(window)) return false;
    // Its thread has taken the activation in, so that no change of focus comes between press and release.
    AskWindow(window, WM_NULL);
    const POINT centre{.x = (bounds.left + bounds.right) / 2, .y = (bounds.top + bounds.bottom) / 2};
    return ClickAt(centre, [control](POINT cursor) { return ::WindowFromPoint(cursor) == control; });
}

void PressOk(HWND messageBox) {
    ::PostMessageA(messageBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(messageBox, IDOK)));
}

// NOLINTEND(cppcoreguidelines-pro-type-union-access)
