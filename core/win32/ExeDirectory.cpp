/*
 * Finds the executable's path and directory as ANSI text.
 */
#include "ExeDirectory.h"

#include "SystemText.h"
#include "logic/ModulePath.h"

std::string ModuleFilePath(HMODULE module) {
    return WholeModulePath(
        [module](char* buffer, unsigned long size) { return ::GetModuleFileNameA(module, buffer, size); });
}

std::string ExeDirectory() {
    const std::string path = ModuleFilePath(nullptr);
    // In double-byte code pages a character's second byte can equal the backslash, hence the
    // lead-byte test.
    return std::string(ExeDirectoryOf(path, IsAnsiLeadByte));
}
