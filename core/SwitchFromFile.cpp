/*
 * Switches the display to the size a file holds, or shows the caller's message when the file is
 * absent. Nothing is caught here, so a failure raised while switching reaches the caller.
 */
#include "SwitchFromFile.h"

#include "FileExists.h"
#include "ScreenAreaFile.h"
#include "UChangeResolution.h"
#include "platform/MessageDialog.h"

void SwitchToScreenAreaFile(const Application& application, const std::string& path,
                            const std::string& missingMessage) {
    if (FileExists(path)) {
        const ScreenArea area = ReadScreenArea(path);
        ChangeResolution(area.width, area.height);
    } else {
        ShowMessage(application, missingMessage);
    }
}
