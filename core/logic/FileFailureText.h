#pragma once

#include <string>
#include <string_view>

// The system's text for an error code as shown in a message: every trailing control byte, blank or full
// stop is cut off, repeatedly.
std::string_view TrimSystemText(std::string_view text);

// "Cannot create file "<path>". <reason>" and "Cannot open file "<path>". <reason>".
std::string CannotCreateFileMessage(std::string_view fullPath, std::string_view reason);
std::string CannotOpenFileMessage(std::string_view fullPath, std::string_view reason);
