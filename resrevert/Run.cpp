#include "Run.h"

#include "ExeDirectory.h"
#include "SwitchFromFile.h"

namespace {

constexpr const char* kMissingOldFile =
    "Da bi program mogao da vrati rezoluciju datoteka \"ScreenArea_Old.txt\" mora postojati!";

} // namespace

void RestoreOldScreenArea(Application& application) {
    SwitchToScreenAreaFile(application, ExeDirectory() + "ScreenArea_Old.txt", kMissingOldFile);
}
