#pragma once

#include <string>

// The system's text for an error code, trimmed for use inside a message; empty when the system has none.
std::string SystemErrorText(unsigned long code);

// The full path of `path` as the system expands it, whatever its length.
std::string FullPathOf(const std::string& path);

// Whether a byte opens a two-byte character in the ANSI code page.
bool IsAnsiLeadByte(unsigned char value);
