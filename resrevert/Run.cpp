#include "Run.h"

#include "ExeDirectory.h"
#include "FileExists.h"
#include "ScreenAreaFile.h"
#include "UChangeResolution.h"
#include "platform/MessageDialog.h"

namespace {

constexpr const char* kMissingOldFile =
    "Da bi program mogao da vrati rezoluciju datoteka \"ScreenArea_Old.txt\" mora postojati!";

} // namespace

void RestoreOldScreenArea(Application& application) {
    const std::string oldPath = ExeDirectory() + "ScreenArea_Old.txt";
    if (FileExists(oldPath)) {
        const ScreenArea area = ReadScreenArea(oldPath);
        ChangeResolution(area.width, area.height);
    } else {
        ShowMessage(application, kMissingOldFile);
    }
}
