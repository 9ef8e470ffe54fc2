/*
 * Works out the dialog from the inside: font measures give the margin and button size, these and
 * the text give the client area, and the button is then placed within it.
 */
#include "MessageDialogLayout.h"

#include <algorithm>

int MessageWrapWidth(int screenWidth) {
    return std::max(1, screenWidth / 2);
}

MessageDialogLayout LayOutMessageDialog(TextExtent text, FontMeasures font) {
    const int margin = font.averageCharWidth * 2;
    // Twelve characters by one and three quarter lines: about the 50 x 14 dialog units of a standard push button.
    const int buttonWidth = font.averageCharWidth * 12;
    // Multiplying first keeps the fraction: a line height of 16 gives 28.
    const int buttonHeight = font.lineHeight * 7 / 4;
    // The wider of text and button decides: with a character width of 7 and text 200 wide, this is
    // 200 + 28 = 228, and the button starts at (228 - 84) / 2 = 72.
    const int clientWidth = std::max(text.width, buttonWidth) + (2 * margin);
    // Three margins: above the label, between label and button, and below the button.
    const int clientHeight = text.height + buttonHeight + (3 * margin);
    return {.clientWidth = clientWidth,
            .clientHeight = clientHeight,
            .label = {.left = margin, .top = margin, .width = text.width, .height = text.height},
            .button = {.left = (clientWidth - buttonWidth) / 2,
                       .top = clientHeight - margin - buttonHeight,
                       .width = buttonWidth,
                       .height = buttonHeight}};
}
