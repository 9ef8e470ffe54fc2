#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Paths are texts in the ANSI code page, as the tests name them; those that take a UTF-16 path as well reach
// folders whose names hold letters the code page lacks.

// `ansi` in UTF-16, as the ANSI forms of the system calls read it.
std::wstring Widen(const std::string& ansi);

// `text` in the ANSI code page, as the ANSI forms of the system calls spell it.
std::string AnsiSpelling(const std::wstring& text);

// The whole content of a file, or nothing when it cannot be opened.
std::optional<std::string> ReadFileBytes(const std::string& path);
std::optional<std::string> ReadFileBytes(const std::wstring& path);

// Creates or replaces `path` with exactly `bytes`; throws std::runtime_error on failure.
void WriteFileBytes(const std::string& path, std::string_view bytes);
void WriteFileBytes(const std::wstring& path, std::string_view bytes);

void MakeDirectory(const std::string& path);
void MakeDirectory(const std::wstring& path);
void CopyFileTo(const std::string& from, const std::string& to);
void CopyFileTo(const std::wstring& from, const std::wstring& to);
void SetAttributes(const std::string& path, DWORD attributes);
void SetAttributes(const std::wstring& path, DWORD attributes);

bool IsDirectory(const std::string& path);
bool PathExists(const std::string& path);

// Names of the entries in `directory`, without "." and "..", sorted.
std::vector<std::string> DirectoryEntries(const std::string& directory);

// Removes `path` and everything below it, read-only entries included. Returns false when something stayed.
bool RemoveTree(const std::string& path);

// The directory of this test program, ending in a backslash.
std::string TestProgramDirectory();

// GetFullPathNameA's expansion of `path`.
std::string FullPath(const std::string& path);

// The system's own text for an error code, taken at run time, with trailing blanks, line breaks and full
// stops cut off: the form in which the tools quote it.
std::string SystemMessage(DWORD code);
