/*
 * Hands the resolution-changing step and its title to the shared tool runner.
 */
#include "Run.h"

#include "platform/ToolMain.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/) {
    return RunTool(ApplyNewScreenArea, kChangeToolTitle);
}
