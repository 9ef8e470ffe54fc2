/*
 * Converts a screen size to its two-line text and back. Writing cannot fail on any value, whereas
 * parsing raises a failure for a missing line or one that is not a number; lines after the second
 * are ignored.
 */
#include "ScreenAreaFormat.h"

#include "Exceptions.h"
#include "ScreenArea.h"
#include "TextLines.h"
#include "TextToInt32.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void AppendDecimal(std::string& text, std::int32_t value) {
    // The longest value, -2147483648, takes 11 characters, so the conversion fits and its error
    // code needs no check.
    std::array<char, 12> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text.append(digits.data(), result.ptr);
}

} // namespace

std::string FormatScreenArea(ScreenArea area) {
    std::string text;
    AppendDecimal(text, area.width);
    text += "\r\n";
    AppendDecimal(text, area.height);
    text += "\r\n";
    return text;
}

ScreenArea ParseScreenArea(std::string_view bytes) {
    const auto lines = SplitTextLines(bytes);
    // The 1 in the message is the zero-based index of the second line, and it is the same for
    // empty input.
    if (lines.size() < 2) throw EStringListError("List index out of bounds (1)");
    const std::int32_t height = TextToInt32(lines[1]);
    const std::int32_t width = TextToInt32(lines[0]);
    return {.width = width, .height = height};
}
