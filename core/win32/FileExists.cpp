/*
 * Looks the path up with the system's directory search and rejects directories.
 */
#include "FileExists.h"

#include "UniqueHandle.h"

#include <windows.h>

#include <string>

bool FileExists(const std::wstring& path) noexcept {
    WIN32_FIND_DATAW found{};
    const UniqueFind find(::FindFirstFileW(path.c_str(), &found));
    // Validity comes first: after a failed search the zeroed attributes would pass for a file's.
    return find.IsValid() && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
