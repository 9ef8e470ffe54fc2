#pragma once

#include <string>

// The directory of the running executable, ending in its delimiter, so that a file name can be appended
// directly: C:\Tools\resapply.exe gives C:\Tools\.
std::string ExeDirectory();
