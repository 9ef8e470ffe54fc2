#pragma once

#include <string>

// The system's text for an error code, trimmed for use inside a message; empty when the system has none.
std::string SystemErrorText(unsigned long code);
