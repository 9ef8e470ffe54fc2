/*
 * Measures text through GDI in a memory DC, so no window is needed. The constructor selects the
 * font and keeps the object it displaced; the destructor selects that object back, so the font is
 * no longer in use when the members are released.
 */
#include "TextMeasure.h"

#include <string>

TextMeasure::TextMeasure(const LOGFONTA& font)
    : m_font(::CreateFontIndirectA(&font)), m_dc(::CreateCompatibleDC(nullptr)),
      m_previous(::SelectObject(m_dc.Get(), m_font.Get())) {}

TextMeasure::~TextMeasure() {
    ::SelectObject(m_dc.Get(), m_previous);
}

TEXTMETRICA TextMeasure::Metrics() const {
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(m_dc.Get(), &metrics);
    return metrics;
}

int TextMeasure::LineHeight() const {
    return static_cast<int>(Metrics().tmHeight);
}

int TextMeasure::AverageCharWidth() const {
    return static_cast<int>(Metrics().tmAveCharWidth);
}

SIZE TextMeasure::Wrapped(const std::string& text, int width) const {
    // DT_CALCRECT draws nothing and sets the bottom from the wrapped lines. The right edge moves
    // too: short text narrows it, and a word wider than `width` widens it.
    RECT bounds{.left = 0, .top = 0, .right = width, .bottom = 0};
    ::DrawTextA(m_dc.Get(), text.c_str(), static_cast<int>(text.size()), &bounds,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    return {.cx = bounds.right - bounds.left, .cy = bounds.bottom - bounds.top};
}

SIZE TextMeasure::OneLine(const std::string& text) const {
    SIZE size{};
    ::GetTextExtentPoint32A(m_dc.Get(), text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}
