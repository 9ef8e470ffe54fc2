/*
 * Shows a modal message box whose frame is a template in memory and whose contents are sized to
 * the text. ShowMessage prepares the font and the arguments and enters the system's dialog loop;
 * DialogProc receives the arguments in WM_INITDIALOG and has Layout measure the text, create the
 * controls and centre the frame. The arguments and the font stay on ShowMessage's stack, which is
 * enough because the call returns only after the dialog has ended.
 */
#include "MessageDialog.h"

#include "Application.h"
#include "logic/Exceptions.h"
#include "logic/MessageDialogLayout.h"
#include "win32/UniqueHandle.h"

#include <windows.h>

#include <string>

namespace {

// The font is borrowed too: ShowMessage owns it, and the label and the button draw with it until
// the dialog closes.
struct DialogArgs {
    std::string caption;
    const char* text; // the caller's, which outlives the dialog
    HFONT font;
};

// An empty dialog frame, built in memory: no menu, the standard dialog class, no title of its own. The
// label and the button are made in WM_INITDIALOG, where the text can be measured in pixels.
struct alignas(4) FrameTemplate {
    // Zeroed, so its item count is 0. It takes 18 bytes, which puts the three words at 18, 20 and
    // 22 with no gap.
    DLGTEMPLATE frame{};
    // The system reads these words directly after the header in this order, so they must not be
    // reordered or separated.
    WORD menu = 0;
    WORD windowClass = 0;
    WORD title = 0;
};

struct Measured {
    TextExtent text;
    FontMeasures font;
};

Measured Measure(HWND dialog, const DialogArgs& args) {
    HDC dc = ::GetDC(dialog);
    // A fresh device context holds a default font. The dialog's font must be selected before
    // measuring, or the label would be sized for other letters.
    HGDIOBJ previous = ::SelectObject(dc, args.font);
    TEXTMETRICA font{};
    ::GetTextMetricsA(dc, &font);
    // Lines wrap at half the primary display's width; every CR starts a new line.
    RECT bounds{.left = 0, .top = 0, .right = MessageWrapWidth(::GetSystemMetrics(SM_CXSCREEN)), .bottom = 0};
    ::DrawTextA(dc, args.text, -1, &bounds, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    ::SelectObject(dc, previous);
    ::ReleaseDC(dialog, dc);
    // DT_CALCRECT draws nothing; it moves the right and bottom edges to fit the wrapped text, so
    // the differences are its size in pixels.
    return {.text = {.width = static_cast<int>(bounds.right - bounds.left),
                     .height = static_cast<int>(bounds.bottom - bounds.top)},
            .font = {.lineHeight = static_cast<int>(font.tmHeight),
                     .averageCharWidth = static_cast<int>(font.tmAveCharWidth)}};
}

void Layout(HWND dialog, const DialogArgs& args) {
    const Measured measured = Measure(dialog, args);
    const MessageDialogLayout layout = LayOutMessageDialog(measured.text, measured.font);
    HINSTANCE instance = ::GetModuleHandleA(nullptr);

    // SS_NOPREFIX matches DT_NOPREFIX in Measure: an ampersand is shown as it stands and takes the
    // width that was measured.
    HWND label = ::CreateWindowExA(0, "STATIC", args.text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                   layout.label.left, layout.label.top, layout.label.width, layout.label.height, dialog,
                                   nullptr, instance, nullptr);
    // For a child window the menu argument is its identifier. IDOK makes a click arrive in
    // DialogProc as WM_COMMAND with that number.
    HWND button = ::CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                    layout.button.left, layout.button.top, layout.button.width, layout.button.height,
                                    dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
    ::SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(args.font), FALSE);
    ::SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(args.font), FALSE);

    // The layout gives the client area, while SetWindowPos wants the whole window.
    RECT frame{.left = 0, .top = 0, .right = layout.clientWidth, .bottom = layout.clientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongA(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(dialog, GWL_EXSTYLE)));
    // The adjusted left and top are usually negative, so the right edge alone is not the width. A
    // client width of 300 with borders of 3 gives -3 to 303, hence 306, and on an 800-pixel screen
    // the dialog starts at 247.
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(dialog, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetFocus(button);
}

// TRUE marks a message as handled and FALSE leaves it to the dialog manager, except in
// WM_INITDIALOG, where FALSE keeps the manager from moving the focus.
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto& args = *reinterpret_cast<const DialogArgs*>(lParam);
        ::SetWindowTextA(dialog, args.caption.c_str());
        Layout(dialog, args);
        return FALSE; // focus is set
    }
    case WM_COMMAND:
        // Esc arrives as IDCANCEL although the dialog has no such button.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE: ::EndDialog(dialog, IDCANCEL); return TRUE;
    default: return FALSE;
    }
}

UniqueGdiObject MessageFont() {
    NONCLIENTMETRICSA metrics{};
    // The system checks this size, so it must be set before the call.
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    return UniqueGdiObject(::CreateFontIndirectA(&metrics.lfMessageFont));
}

} // namespace

void ShowMessage(const Application& application, const std::string& text) {
    // Declared before the dialog runs, so it is released only after the controls using it are
    // gone.
    const UniqueGdiObject font = MessageFont();
    const DialogArgs args{.caption = application.Title(), .text = text.c_str(), .font = static_cast<HFONT>(font.Get())};

    FrameTemplate frame{};
    // WS_VISIBLE is left out: the system shows the dialog after WM_INITDIALOG, when it already has
    // its size and place.
    frame.frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
    // Its own task-bar entry while it is open, labelled with the caption.
    frame.frame.dwExtendedStyle = WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME;
    // The hidden application window owns it and stays disabled while it is open.
    const INT_PTR result = ::DialogBoxIndirectParamA(::GetModuleHandleA(nullptr), &frame.frame, application.Window(),
                                                     DialogProc, reinterpret_cast<LPARAM>(&args));
    // Both ways of closing give a positive result, IDOK 1 and IDCANCEL 2, so 0 or -1 means that
    // the dialog could not be opened.
    if (result <= 0) throw Exception("Cannot show the message dialog");
}
