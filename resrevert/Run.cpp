/*
 * Switches to the recorded size through the same step resapply uses, but records nothing first.
 */
#include "Run.h"

#include "steps/SwitchFromFile.h"
#include "win32/FilePaths.h"

namespace {

constexpr const char* kMissingOldFile =
    "Da bi program mogao da vrati rezoluciju datoteka \"ScreenArea_Old.txt\" mora postojati!";

} // namespace

void RestoreOldScreenArea(Application& application) {
    SwitchToScreenAreaFile(application, ExeDirectory() + L"ScreenArea_Old.txt", kMissingOldFile);
}
