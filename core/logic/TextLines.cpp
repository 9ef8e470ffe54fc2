#include "TextLines.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

std::string_view UpToNul(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace

std::vector<std::string> SplitTextLines(std::string_view bytes) {
    const std::string_view text = UpToNul(bytes);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == kCr) ++pos;
        if (pos < text.size() && text[pos] == kLf) ++pos;
    }
    return lines;
}

bool FirstLinesSettled(std::string_view prefix, std::size_t count) {
    if (prefix.find('\0') != std::string_view::npos) return true; // nothing after a NUL counts
    std::size_t pos = 0;
    for (std::size_t line = 0; line < count; ++line) {
        const std::size_t end = prefix.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) return false; // the line may go on
        if (line + 1 == count) return true;
        pos = end;
        if (prefix[pos] == kCr) {
            ++pos;
            if (pos == prefix.size()) return false; // an LF may follow and belong to this break
        }
        if (pos < prefix.size() && prefix[pos] == kLf) ++pos;
    }
    return true;
}

std::string ReadSettledPrefix(const ByteSource& source, std::size_t count) {
    constexpr std::size_t kFirstChunk = 4096;
    // Chunks double so that re-checking the growing prefix stays linear in what was read.
    constexpr std::size_t kLargestChunk = std::size_t{1} << 26;
    std::string bytes;
    std::size_t chunk = kFirstChunk;
    while (!FirstLinesSettled(bytes, count)) {
        const std::size_t old = bytes.size();
        bytes.resize(old + chunk);
        const std::size_t got = source(bytes.data() + old, chunk);
        bytes.resize(old + got);
        if (got == 0) break;
        // Grow only while the source fills whole chunks: a source of short reads keeps getting small ones.
        if (got == chunk) chunk = std::min(chunk * 2, kLargestChunk);
    }
    return bytes;
}
