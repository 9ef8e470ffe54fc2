#include "ExeDirectory.h"

#include "SystemText.h"
#include "logic/ModulePath.h"

#include <windows.h>

std::string ExeDirectory() {
    const std::string path =
        WholeModulePath([](char* buffer, unsigned long size) { return ::GetModuleFileNameA(nullptr, buffer, size); });
    return std::string(ExeDirectoryOf(path, IsAnsiLeadByte));
}
