#pragma once

class Application;

// The steps of one tool's run, given the application object.
using ToolSteps = void (*)(Application& application);

// One whole run: start-up, the tool's steps, its title, the run loop. Returns the exit code: 0, or 1 after the
// failure report when anything fails on the way.
int RunTool(ToolSteps steps, const char* title) noexcept;
