#include "ExeDirectory.h"

#include "ModulePath.h"
#include "SystemText.h"

#include <windows.h>

namespace {

// The whole module path. A buffer that is too small truncates silently on some systems (the result then
// equals the buffer size less one, with no error), and cutting a truncated path would give a parent
// directory, so the buffer grows until the path fits with room to spare.
std::string ModuleFileName() {
    std::string path(MAX_PATH + 1, '\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length + 1 < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

std::string ExeDirectory() {
    return std::string(ExeDirectoryOf(ModuleFileName(), IsAnsiLeadByte));
}
