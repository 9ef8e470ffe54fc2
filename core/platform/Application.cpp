/*
 * Registers a window class, creates one window that is never shown and keeps the title in that
 * window's text. The class has to be registered before the window is created, and failure of
 * either step raises an Exception from the constructor.
 */
#include "Application.h"

#include "logic/Exceptions.h"
#include "logic/ModulePath.h"
#include "win32/AnsiText.h"
#include "win32/FilePaths.h"

#include <windows.h>

#include <cstddef>
#include <string>

namespace {

constexpr const char* kWindowClass = "KavrelinApplication";

// Returns 0 on failure, which includes a name already registered in this process, so constructing
// a second Application in one run would throw.
ATOM RegisterApplicationClass() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcA;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return ::RegisterClassA(&windowClass);
}

} // namespace

std::string DefaultTitle() {
    // The name from the whole path: a path cut to a fixed buffer would end inside a folder's name.
    std::string name = AnsiText(FileNameOf(ModuleFilePath(nullptr)));
    ::OemToCharA(name.data(), name.data());
    std::string title(TitleBaseOf(name, IsAnsiLeadByte));
    // In a double-byte code page the first character may take two bytes, so its length is asked
    // for. For ResApply it is 1, and only "esApply" is lower-cased.
    const std::size_t first = FirstCharacterLength(title, IsAnsiLeadByte);
    if (title.size() > first) ::CharLowerA(title.data() + first);
    return title;
}

Application::Application() {
    if (RegisterApplicationClass() == 0) throw Exception("Cannot register the application window class");
    // Never shown: it only carries the title.
    m_window.Reset(::CreateWindowExA(0, kWindowClass, DefaultTitle().c_str(),
                                     WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                                     nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr));
    if (!m_window.IsValid()) throw Exception("Cannot create the application window");
}

std::string Application::Title() const {
    // The extra character is room for the terminator, which GetWindowTextA counts in the size it
    // is given: a title of 8 characters needs 9.
    std::string title(static_cast<std::size_t>(::GetWindowTextLengthA(Window())) + 1, '\0');
    // The reported length may exceed the real one, so the string is cut to the count actually
    // copied.
    title.resize(static_cast<std::size_t>(::GetWindowTextA(Window(), title.data(), static_cast<int>(title.size()))));
    return title;
}

// Not const: it changes what the application shows.
void Application::SetTitle(const std::string& title) { // NOLINT(readability-make-member-function-const)
    ::SetWindowTextA(Window(), title.c_str());
}
