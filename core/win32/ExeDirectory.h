#pragma once

#include <windows.h>

#include <string>

// The whole path of `module`'s file as the system reports it, however long; nullptr names the executable.
std::string ModuleFilePath(HMODULE module);

// The directory of the running executable, ending in its delimiter, so that a file name can be appended
// directly: C:\Tools\resapply.exe gives C:\Tools\.
std::string ExeDirectory();
