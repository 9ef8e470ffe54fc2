/*
 * Builds failure texts by appending their parts in order. Hex8 gives both kinds of text their
 * fixed-width numbers, and an access violation message carries no final full stop because
 * FailureReportText adds one.
 */
#include "FailureReportText.h"

#include <cstdint>
#include <string>
#include <string_view>

std::string Hex8(std::uint32_t value) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    std::string text(8, '0');
    // Fills from the right, four bits a digit, and runs for all eight places, so 0x1A2B gives
    // 00001A2B.
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4U) *digit = kDigits[value & 0xFU];
    return text;
}

std::string FailureReportText(std::string_view className, std::string_view moduleName, std::uint32_t offset,
                              std::string_view message) {
    std::string text = "Exception ";
    text += className;
    text += " in module ";
    text += moduleName;
    text += " at ";
    text += Hex8(offset);
    text += ".\r\n";
    text += message;
    if (!message.empty() && !message.ends_with('.')) text += '.';
    text += "\r\n";
    // Cutting comes last, so an overlong message loses its own end together with the closing full
    // stop and line break.
    if (text.size() > kFailureReportMaxLength) text.resize(kFailureReportMaxLength);
    return text;
}

std::string AccessViolationMessage(std::uint32_t address, unsigned long accessKind, std::uint32_t target) {
    const char* kind = "Read";
    if (accessKind == 1) kind = "Write";
    if (accessKind == 8) kind = "Execution";
    return "Access violation at address " + Hex8(address) + ". " + kind + " of address " + Hex8(target);
}
