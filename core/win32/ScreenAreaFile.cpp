/*
 * Carries a screen area between a file and its text form through Win32 calls. Writing formats the
 * text first and then replaces the file with a single write. Reading gathers bytes until the first
 * two lines are settled, closes the file, and parses what was gathered. A failed system call
 * becomes an exception, and the handle's owner closes the file as the stack unwinds.
 */
#include "ScreenAreaFile.h"

#include "AnsiText.h"
#include "FilePaths.h"
#include "SystemText.h"
#include "UniqueHandle.h"
#include "logic/Exceptions.h"
#include "logic/FileFailureText.h"
#include "logic/ScreenArea.h"
#include "logic/ScreenAreaFormat.h"
#include "logic/TextLines.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>

void WriteScreenArea(const std::wstring& path, ScreenArea area) {
    // Formatted before the open, because CREATE_ALWAYS empties an existing file as soon as it
    // succeeds.
    const std::string text = FormatScreenArea(area);
    // Share mode 0: nobody else may open the file while it is being replaced.
    const UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        // Saved before the message is built, since the helpers called there may change the
        // thread's last error.
        const DWORD error = ::GetLastError();
        throw EFCreateError(CannotCreateFileMessage(AnsiText(FullPathOf(path)), SystemErrorText(error)));
    }
    DWORD written = 0;
    // A successful call that wrote fewer bytes than asked counts as a failure as well.
    if (!::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
        throw EWriteError("Stream write error");
}

ScreenArea ReadScreenArea(const std::wstring& path) {
    std::string bytes;
    {
        // Others may read meanwhile; nobody may write.
        const UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid()) {
            const DWORD error = ::GetLastError();
            throw EFOpenError(CannotOpenFileMessage(AnsiText(FullPathOf(path)), SystemErrorText(error)));
        }
        bytes = ReadSettledPrefix(
            [&file](char* buffer, std::size_t size) -> std::size_t {
                DWORD got = 0;
                // ReadFile takes a 32-bit count, so a larger request is capped and simply returns
                // less.
                const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
                if (!::ReadFile(file.Get(), buffer, wanted, &got, nullptr)) throw EReadError("Stream read error");
                return got;
            },
            2);
    }
    return ParseScreenArea(bytes);
}
