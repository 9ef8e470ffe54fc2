#pragma once

#include <windows.h>

#include <optional>
#include <string>

// Reads the fonts that another process's controls draw their text with: the one each was given (WM_GETFONT),
// or the system font when it was given none. Wine passes neither that message nor a font handle from one
// process to another, so the reading is done inside the other process, by control_font_probe.dll (which lies
// beside this program), loaded there for the life of this object.
class ControlFontReader {
public:
    explicit ControlFontReader(HANDLE process);
    ~ControlFontReader();
    ControlFontReader(const ControlFontReader&) = delete;
    ControlFontReader& operator=(const ControlFontReader&) = delete;

    // The font of `control`, one of the process's windows; nothing when it could not be read, and then
    // Failure() says which step failed.
    [[nodiscard]] std::optional<LOGFONTA> FontOf(HWND control);

    [[nodiscard]] const std::string& Failure() const noexcept { return m_failure; }

private:
    HANDLE m_process;
    DWORD m_remoteModule = 0; // the probe's HMODULE in the other process, as its LoadLibraryW thread returned it
    HMODULE m_localModule = nullptr;
    LPTHREAD_START_ROUTINE m_readControlFont = nullptr; // its export, at its address in the other process
    std::string m_failure;                              // the first step that failed, with its error code
};
