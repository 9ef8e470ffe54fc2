#pragma once

#include <string>

class Application;

// The step both tools end with: when the screen-area file at `path` exists, switch the display to the size
// it holds; otherwise show `missingMessage` in the tool's message dialog and leave the display as it is.
void SwitchToScreenAreaFile(const Application& application, const std::wstring& path,
                            const std::string& missingMessage);
