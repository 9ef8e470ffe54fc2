/*
 * Splits a failure report with one regular expression that must match the whole text; lower-case
 * offset digits or a missing CR yield nothing.
 */
#include "FailureReport.h"

#include <optional>
#include <regex>
#include <string>

std::optional<FailureReportParts> ParseFailureReport(const std::string& text) {
    static const std::regex pattern(R"(^Exception (\S+) in module (\S+) at ([0-9A-F]{8})\.\r\n([\s\S]*)$)");
    std::smatch match;
    if (!std::regex_match(text, match, pattern)) return std::nullopt;
    return FailureReportParts{.className = match[1], .module = match[2], .offset = match[3], .rest = match[4]};
}
