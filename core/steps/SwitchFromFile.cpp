/*
 * Tests for the file first, then either reads a size from it and switches the display, or shows
 * the message.
 */
#include "SwitchFromFile.h"

#include "logic/ScreenArea.h"
#include "logic/UChangeResolution.h"
#include "platform/MessageDialog.h"
#include "win32/FileExists.h"
#include "win32/ScreenAreaFile.h"

#include <string>

void SwitchToScreenAreaFile(const Application& application, const std::wstring& path,
                            const std::string& missingMessage) {
    if (FileExists(path)) {
        const ScreenArea area = ReadScreenArea(path);
        ChangeResolution(area.width, area.height);
    } else {
        // A directory at this path also ends here, since FileExists accepts only files.
        ShowMessage(application, missingMessage);
    }
}
