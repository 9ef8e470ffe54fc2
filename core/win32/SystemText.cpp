/*
 * Looks up Windows' message for an error code in a fixed buffer and trims it.
 */
#include "SystemText.h"

#include "logic/FileFailureText.h"

#include <windows.h>

#include <array>
#include <string>

std::string SystemErrorText(unsigned long code) {
    std::array<char, 256> buffer{};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                         nullptr, code, 0, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
    // A failed lookup returns length 0, so the trimmed view is empty.
    return std::string(TrimSystemText({buffer.data(), length}));
}
