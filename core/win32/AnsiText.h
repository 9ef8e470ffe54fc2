#pragma once

#include <string>
#include <string_view>

// `text` in the system's ANSI code page, for showing: a letter the code page lacks becomes the system's
// default replacement, as the ANSI forms of the system calls spell it.
std::string AnsiText(std::wstring_view text);

// Whether a byte opens a two-byte character in the ANSI code page.
bool IsAnsiLeadByte(unsigned char value);
