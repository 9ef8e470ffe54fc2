#pragma once

#include <string>

class Application;

// Shows `text` in the tool's modal message dialog and returns once the user has closed it (OK, Enter, Esc or
// the close box, all alike). The caption is the application's title at the moment of the call.
void ShowMessage(const Application& application, const std::string& text);
