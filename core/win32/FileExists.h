#pragma once

#include <string>

// True when the system's directory search finds an entry at `path` that is not a directory. Hidden, system
// and read-only files count, whatever their dates; a missing entry, a directory and a folder that cannot be
// searched do not. Never raises.
bool FileExists(const std::wstring& path) noexcept;
