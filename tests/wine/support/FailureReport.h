#pragma once

#include <optional>
#include <string>

// The failure report's text taken apart: "Exception <class> in module <module> at <offset>.\r\n<rest>".
struct FailureReportParts {
    std::string className;
    std::string module;
    std::string offset; // exactly eight upper-case hexadecimal digits, or the text does not parse
    std::string rest;   // everything after the first CR LF, the final CR LF included
};

std::optional<FailureReportParts> ParseFailureReport(const std::string& text);
