#include "AnsiText.h"

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

std::string AnsiText(std::wstring_view text) {
    if (text.empty()) return {};
    // A string_view's characters end at its size, not at a null: each call is given both.
    const int size =
        ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), size, nullptr, nullptr);
    return ansi;
}

bool IsAnsiLeadByte(unsigned char value) {
    return ::IsDBCSLeadByte(value) != FALSE;
}
