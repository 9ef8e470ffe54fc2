#include "FileExists.h"

#include "UniqueHandle.h"

#include <windows.h>

bool FileExists(const std::string& path) noexcept {
    WIN32_FIND_DATAA found{};
    const UniqueFind find(::FindFirstFileA(path.c_str(), &found));
    return find.IsValid() && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
