#include "ModulePath.h"

namespace {

// Calls `visit(index)` for the first byte of every character in `text`.
template <typename Visit> void ForEachCharacter(std::string_view text, IsLeadByteFn isLeadByte, Visit visit) {
    for (std::size_t i = 0; i < text.size();) {
        if (!visit(i)) return;
        i += FirstCharacterLength(text.substr(i), isLeadByte);
    }
}

} // namespace

std::size_t FirstCharacterLength(std::string_view text, IsLeadByteFn isLeadByte) {
    if (text.empty()) return 0;
    return isLeadByte(static_cast<unsigned char>(text[0])) && text.size() > 1 ? 2 : 1;
}

std::string_view ExeDirectoryOf(std::string_view modulePath, IsLeadByteFn isLeadByte) {
    std::size_t length = 0;
    ForEachCharacter(modulePath, isLeadByte, [&](std::size_t i) {
        if (modulePath[i] == '\\' || modulePath[i] == ':') length = i + 1;
        return true;
    });
    return modulePath.substr(0, length);
}

std::string_view TitleBaseOf(std::string_view modulePath, IsLeadByteFn isLeadByte) {
    std::size_t start = 0;
    ForEachCharacter(modulePath, isLeadByte, [&](std::size_t i) {
        if (modulePath[i] == '\\') start = i + 1;
        return true;
    });
    const std::string_view name = modulePath.substr(start);
    std::size_t end = name.size();
    ForEachCharacter(name, isLeadByte, [&](std::size_t i) {
        if (name[i] != '.') return true;
        end = i;
        return false;
    });
    return name.substr(0, end);
}

std::string WholeModulePath(const ModuleFileNameFn& moduleFileName) {
    std::string path(261, '\0');
    for (;;) {
        const unsigned long length = moduleFileName(path.data(), static_cast<unsigned long>(path.size()));
        if (length + 1 < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}
