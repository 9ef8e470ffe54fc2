#pragma once

class Application;

// Switches the display back to the size recorded in ScreenArea_Old.txt beside the executable, or says that
// the file must exist when it is missing.
void RestoreOldScreenArea(Application& application);

inline constexpr const char* kRestoreToolTitle = "Kavrelin, vracanje rezolucije na prethodno stanje";
