#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Cuts bytes into lines. The text ends at the first NUL byte; CR LF, a lone CR and a lone LF each end one
// line; a break at the very end adds no empty line. Every other byte stays in its line as it is.
std::vector<std::string> SplitTextLines(std::string_view bytes);

// True when `prefix` already decides the first `count` lines of every text that starts with it, so that
// reading further cannot change them (nor turn fewer lines into more).
bool FirstLinesSettled(std::string_view prefix, std::size_t count);

// Source of bytes for ReadSettledPrefix: fills up to `size` bytes at `buffer` and returns how many it gave,
// 0 at the end of the input.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// Reads from `source` only until the first `count` lines are settled (or the input ends), so that the cost
// does not grow with what follows them.
std::string ReadSettledPrefix(const ByteSource& source, std::size_t count);
