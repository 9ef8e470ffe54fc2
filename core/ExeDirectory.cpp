/*
 * Gets the running executable's whole ANSI path and returns an owning copy of its directory part.
 */
#include "ExeDirectory.h"

#include "ModulePath.h"
#include "SystemText.h"

#include <windows.h>

std::string ExeDirectory() {
    const std::string path =
        WholeModulePath([](char* buffer, unsigned long size) { return ::GetModuleFileNameA(nullptr, buffer, size); });
    return std::string(ExeDirectoryOf(path, IsAnsiLeadByte));
}
