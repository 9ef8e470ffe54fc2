/*
 * Asks the system for module paths and full paths in UTF-16, without a fixed limit on their
 * length.
 */
#include "FilePaths.h"

#include "logic/ModulePath.h"

#include <string>

std::wstring ModuleFilePath(HMODULE module) {
    return WholeModulePath(
        [module](wchar_t* buffer, unsigned long size) { return ::GetModuleFileNameW(module, buffer, size); });
}

std::wstring ExeDirectory() {
    const std::wstring path = ModuleFilePath(nullptr);
    return std::wstring(ExeDirectoryOf(path));
}

std::wstring FullPathOf(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        // Zero means the system could not expand the path, and the caller gets it back unchanged.
        if (length == 0) return path;
        // On success the length leaves out the terminator, so it is below the buffer's size. A
        // path of 300 characters first returns 301, and the second call, with 301, returns 300. It
        // loops because the current directory may change between calls.
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length); // too small: `length` is the size needed, its terminator included
    }
}
