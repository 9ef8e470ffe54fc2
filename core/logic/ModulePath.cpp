/*
 * Fetches a module path and cuts it into directory, file name and title. The ANSI versions step
 * through the text character by character, so that the second byte of a two-byte character is not
 * mistaken for a separator; the wide versions can search directly. The views returned point into
 * the caller's path and are valid only as long as it is.
 */
#include "ModulePath.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace {

// Calls `visit(index)` for the first byte of every character in `text`.
template <typename Visit> void ForEachCharacter(std::string_view text, IsLeadByteFn isLeadByte, Visit visit) {
    for (std::size_t i = 0; i < text.size();) {
        if (!visit(i)) return;
        // The rest is not empty here, so the step is at least 1 and the loop ends.
        i += FirstCharacterLength(text.substr(i), isLeadByte);
    }
}

} // namespace

std::size_t FirstCharacterLength(std::string_view text, IsLeadByteFn isLeadByte) {
    if (text.empty()) return 0;
    // A lead byte with nothing after it counts as one byte, which keeps the step from passing the
    // end of the text.
    return isLeadByte(static_cast<unsigned char>(text[0])) && text.size() > 1 ? 2 : 1;
}

std::string_view ExeDirectoryOf(std::string_view modulePath, IsLeadByteFn isLeadByte) {
    std::size_t length = 0;
    ForEachCharacter(modulePath, isLeadByte, [&](std::size_t i) {
        // Keeps the position after the latest separator: C:\Tools\a.exe gives 3, then 9, hence
        // C:\Tools\.
        if (modulePath[i] == '\\' || modulePath[i] == ':') length = i + 1;
        return true;
    });
    return modulePath.substr(0, length);
}

std::wstring_view ExeDirectoryOf(std::wstring_view modulePath) {
    const std::size_t last = modulePath.find_last_of(L"\\:");
    return modulePath.substr(0, last == std::wstring_view::npos ? 0 : last + 1);
}

std::wstring_view FileNameOf(std::wstring_view modulePath) {
    return modulePath.substr(ExeDirectoryOf(modulePath).size());
}

std::string_view TitleBaseOf(std::string_view modulePath, IsLeadByteFn isLeadByte) {
    std::size_t start = 0;
    ForEachCharacter(modulePath, isLeadByte, [&](std::size_t i) {
        if (modulePath[i] == '\\') start = i + 1;
        return true;
    });
    const std::string_view name = modulePath.substr(start);
    std::size_t end = name.size();
    // The name starts on a character boundary, so stepping can begin afresh. The first full stop
    // ends the walk: my.app.exe gives my, and a name without one stays whole.
    ForEachCharacter(name, isLeadByte, [&](std::size_t i) {
        if (name[i] != '.') return true;
        end = i;
        return false;
    });
    return name.substr(0, end);
}

namespace {

template <typename Char, typename Fn> std::basic_string<Char> WholeModulePathOf(const Fn& moduleFileName) {
    std::basic_string<Char> path(261, Char{});
    for (;;) {
        const unsigned long length = moduleFileName(path.data(), static_cast<unsigned long>(path.size()));
        // A length of 260 in the first buffer of 261 may be a truncated path, so only up to 259 is
        // accepted; otherwise the buffer doubles to 522 and the call is repeated. A returned
        // length of 0 gives an empty path.
        if (length + 1 < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

std::string WholeModulePath(const ModuleFileNameFn& moduleFileName) {
    return WholeModulePathOf<char>(moduleFileName);
}

std::wstring WholeModulePath(const WideModuleFileNameFn& moduleFileName) {
    return WholeModulePathOf<wchar_t>(moduleFileName);
}
