#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Tells whether a byte opens a two-byte character in the ANSI code page; such a character's second byte is
// never taken for a backslash, colon or full stop.
using IsLeadByteFn = bool (*)(unsigned char);

// The directory part of a module path, up to and including its last backslash or colon; empty when it has
// neither.
std::string_view ExeDirectoryOf(std::string_view modulePath, IsLeadByteFn isLeadByte);
std::wstring_view ExeDirectoryOf(std::wstring_view modulePath);

// The file name part of a module path: everything after its directory part.
std::wstring_view FileNameOf(std::wstring_view modulePath);

// The executable's name as a title: everything after the last backslash, cut before the first full stop.
// Lower-casing the characters after the first is left to the caller, which knows the code page.
std::string_view TitleBaseOf(std::string_view modulePath, IsLeadByteFn isLeadByte);

// Length in bytes of the first character of `text` (0, 1 or 2).
std::size_t FirstCharacterLength(std::string_view text, IsLeadByteFn isLeadByte);

// The system call that copies the module path into a buffer of `size` characters and returns the length
// copied.
using ModuleFileNameFn = std::function<unsigned long(char* buffer, unsigned long size)>;
using WideModuleFileNameFn = std::function<unsigned long(wchar_t* buffer, unsigned long size)>;

// The whole module path, however long. A buffer that is too small truncates silently on some systems (the
// result then equals the buffer size less one, with no error), and cutting a truncated path would give a
// parent directory, so the buffer grows until the path fits with room to spare.
std::string WholeModulePath(const ModuleFileNameFn& moduleFileName);
std::wstring WholeModulePath(const WideModuleFileNameFn& moduleFileName);
