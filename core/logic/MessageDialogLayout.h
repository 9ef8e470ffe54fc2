#pragma once

// Where the message dialog puts its label and its OK button, worked out from the size of its text and the
// measures of its font. Every position is in pixels of the dialog's client area.

// A rectangle by its top-left corner and its size.
struct PixelRect {
    int left;
    int top;
    int width;
    int height;

    [[nodiscard]] int Right() const noexcept { return left + width; }
    [[nodiscard]] int Bottom() const noexcept { return top + height; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The size the text takes, wrapped at MessageWrapWidth, as the caller measured it in the dialog's font.
struct TextExtent {
    int width;
    int height;
};

// The two measures of the dialog's font that its layout follows: the height of a line and the average width
// of a character (TEXTMETRIC's tmHeight and tmAveCharWidth).
struct FontMeasures {
    int lineHeight;
    int averageCharWidth;
};

struct MessageDialogLayout {
    int clientWidth;
    int clientHeight;
    PixelRect label;
    PixelRect button;
};

// The width at which the dialog's text wraps: half the primary display's width, and at least one pixel.
int MessageWrapWidth(int screenWidth);

// The label at the top left holding the whole text, the button centred below it, a margin around both.
MessageDialogLayout LayOutMessageDialog(TextExtent text, FontMeasures font);
