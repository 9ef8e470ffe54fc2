#pragma once

class Application;

// Records the primary display's size in ScreenArea_Old.txt beside the executable, then switches the display
// to the size in ScreenArea_New.txt beside it, or explains that file when it is missing.
void ApplyNewScreenArea(Application& application);

inline constexpr const char* kChangeToolTitle = "Kavrelin, promena rezolucije ekrana";
