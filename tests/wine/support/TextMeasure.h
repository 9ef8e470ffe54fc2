#pragma once

#include "win32/UniqueHandle.h"

#include <windows.h>

#include <string>

struct MemoryDcTraits { // CreateCompatibleDC's DCs go with DeleteDC, not ReleaseDC
    static HDC Invalid() noexcept { return nullptr; }
    static void Close(HDC dc) noexcept { ::DeleteDC(dc); }
};
using UniqueMemoryDc = UniqueHandle<HDC, MemoryDcTraits>;

// Measures text in the font that a LOGFONTA describes (one read from another process's control, say): the same
// font on the same system gives the same pixels in every process.
class TextMeasure {
public:
    explicit TextMeasure(const LOGFONTA& font);
    ~TextMeasure();
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    // The height of one line of text (TEXTMETRIC's tmHeight).
    [[nodiscard]] int LineHeight() const;

    // The average width of a character (TEXTMETRIC's tmAveCharWidth).
    [[nodiscard]] int AverageCharWidth() const;

    // The size `text` takes wrapped at `width`, as a word-wrapping STATIC wraps it: at blanks, at every CR,
    // tabs expanded, "&" shown as it is.
    [[nodiscard]] SIZE Wrapped(const std::string& text, int width) const;

    // The size `text` takes on one line.
    [[nodiscard]] SIZE OneLine(const std::string& text) const;

private:
    [[nodiscard]] TEXTMETRICA Metrics() const;

    UniqueGdiObject m_font; // outlives the DC it is selected into
    UniqueMemoryDc m_dc;
    HGDIOBJ m_previous;
};
