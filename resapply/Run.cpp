#include "Run.h"

#include "platform/Screen.h"
#include "steps/SwitchFromFile.h"
#include "win32/FilePaths.h"
#include "win32/ScreenAreaFile.h"

namespace {

constexpr const char* kMissingNewFile =
    "Da bi rezolucija bila promenjena mora postojati datoteka \"ScreenArea_New.txt\"!\r"
    "U prvom redu treba da pise sirina ekrana (width), npr 800, u drugom redu visina ekrana (height), npr 600.\r"
    "Time se dobija rezolucija 800x600.";

} // namespace

void ApplyNewScreenArea(Application& application) {
    // The old size is recorded on every run, before the new-size file is looked at.
    WriteScreenArea(ExeDirectory() + L"ScreenArea_Old.txt", PrimaryDisplaySize());
    SwitchToScreenAreaFile(application, ExeDirectory() + L"ScreenArea_New.txt", kMissingNewFile);
}
