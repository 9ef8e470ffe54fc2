#pragma once

#include <cstdint>
#include <string_view>

// Converts one line to a signed 32-bit number: leading blanks, one optional sign, then decimal digits or a
// hexadecimal number after $, x, X, 0x or 0X. Anything else raises EConvertError quoting the whole line.
std::int32_t TextToInt32(std::string_view text);
