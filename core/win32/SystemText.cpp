#include "SystemText.h"

#include "logic/FileFailureText.h"

#include <windows.h>

#include <array>

std::string SystemErrorText(unsigned long code) {
    std::array<char, 256> buffer{};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                         nullptr, code, 0, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
    return std::string(TrimSystemText({buffer.data(), length}));
}

std::string FullPathOf(const std::string& path) {
    std::string full(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length); // too small: `length` is the size needed, its terminator included
    }
}

bool IsAnsiLeadByte(unsigned char value) {
    return ::IsDBCSLeadByte(value) != FALSE;
}
