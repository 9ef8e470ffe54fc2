#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kFailureReportMaxLength = 1023;

// "Exception <class> in module <module> at <offset>.\r\n<message><.>\r\n", with the offset as eight
// upper-case hexadecimal digits, a full stop added unless the message is empty or ends in one, and the whole
// cut to at most 1023 characters. The message is inserted as text, never used as a format.
std::string FailureReportText(std::string_view className, std::string_view moduleName, std::uint32_t offset,
                              std::string_view message);

// Eight upper-case hexadecimal digits.
std::string Hex8(std::uint32_t value);

// "Access violation at address <address>. <Read|Write|Execution> of address <target>".
std::string AccessViolationMessage(std::uint32_t address, unsigned long accessKind, std::uint32_t target);
