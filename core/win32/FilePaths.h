#pragma once

#include <windows.h>

#include <string>

// Paths as the file system takes them: whole, in UTF-16, whatever letters a folder's name holds. A path turns
// ANSI only where it is shown (AnsiText.h).

// The whole path of `module`'s file as the system reports it, however long; nullptr names the executable.
std::wstring ModuleFilePath(HMODULE module);

// The directory of the running executable, ending in its delimiter, so that a file name can be appended
// directly: C:\Tools\resapply.exe gives C:\Tools\.
std::wstring ExeDirectory();

// The full path of `path` as the system expands it, whatever its length.
std::wstring FullPathOf(const std::wstring& path);
