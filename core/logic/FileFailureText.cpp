/*
 * Words the file failure messages: one shared helper puts the quoted path between what failed and
 * the reason, which is inserted as given, so trimming it is up to the caller.
 */
#include "FileFailureText.h"

#include <string>
#include <string_view>

std::string_view TrimSystemText(std::string_view text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be cut
    // as if they were blanks.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 0x20 || text.back() == '.'))
        text.remove_suffix(1);
    return text;
}

namespace {

std::string FileMessage(std::string_view what, std::string_view fullPath, std::string_view reason) {
    std::string message(what);
    message += " \"";
    message += fullPath;
    message += "\". ";
    message += reason;
    return message;
}

} // namespace

std::string CannotCreateFileMessage(std::string_view fullPath, std::string_view reason) {
    return FileMessage("Cannot create file", fullPath, reason);
}

std::string CannotOpenFileMessage(std::string_view fullPath, std::string_view reason) {
    return FileMessage("Cannot open file", fullPath, reason);
}
