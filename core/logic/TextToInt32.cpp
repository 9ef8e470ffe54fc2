/*
 * Turns one line into a signed 32-bit number. Parse strips blanks, sign and prefix, then hands the
 * digits to the hexadecimal or decimal reader, which returns an unsigned magnitude; the sign is
 * applied last. Bad input travels up as an empty optional, and only TextToInt32 turns it into an
 * exception, since it still has the whole line to quote.
 */
#include "TextToInt32.h"

#include "Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::optional<unsigned> HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return std::nullopt;
}

// At most eight significant digits: a value above 0x0FFFFFFF cannot take another one.
std::optional<std::uint32_t> ParseHex(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        const auto digit = HexDigit(c);
        // Tested before the multiplication, so the value cannot wrap. Leading zeros leave it at 0
        // and may be of any number.
        if (!digit || value > 0x0FFFFFFFU) return std::nullopt;
        value = (value * 16U) + *digit;
    }
    return value;
}

std::optional<std::uint32_t> ParseDecimal(std::string_view digits, bool negative) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        // The limit is 2147483647 / 10. A value that passes grows to at most 2147483649, which
        // still fits in 32 unsigned bits, and the exact range is checked after the loop.
        if (c < '0' || c > '9' || value > 214748364U) return std::nullopt;
        value = (value * 10U) + static_cast<std::uint32_t>(c - '0');
    }
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    if (value > (negative ? 2147483648U : 2147483647U)) return std::nullopt;
    return value;
}

std::optional<std::int32_t> Parse(std::string_view text) {
    // Only spaces are skipped, and only in front; a tab or a trailing blank fails later as a
    // non-digit.
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string_view::npos) return std::nullopt;
    const bool negative = text[pos] == '-';
    if (negative || text[pos] == '+') ++pos;
    const std::string_view rest = text.substr(pos);

    // The prefix follows the sign, so -$10 is -16. A prefix with no digits after it fails in
    // ParseHex.
    std::size_t prefix = 0;
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X'))
        prefix = 1;
    else if (rest.starts_with("0x") || rest.starts_with("0X"))
        prefix = 2;

    const auto magnitude = prefix != 0 ? ParseHex(rest.substr(prefix)) : ParseDecimal(rest, negative);
    if (!magnitude) return std::nullopt;
    // Two's complement with wrap-around: $FFFFFFFF is -1, and -$FFFFFFFF is 1.
    const std::uint32_t bits = negative ? 0U - *magnitude : *magnitude;
    return static_cast<std::int32_t>(bits);
}

} // namespace

std::int32_t TextToInt32(std::string_view text) {
    if (const auto value = Parse(text)) return *value;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}
