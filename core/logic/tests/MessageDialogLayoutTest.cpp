/*
 * Checks message box geometry by rules instead of fixed coordinates: each row of text size and
 * font measures is laid out afresh for each test, which then compares the label, the button and
 * the client area's edges. A change of proportions passes as long as the text fits, the margins
 * hold, and the button keeps its least size, its centring and its place below the label. A second
 * table checks the width at which messages wrap.
 */
#include "logic/MessageDialogLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct LayoutCase {
    const char* name;
    TextExtent text;
    FontMeasures font;
    // GoogleTest finds PrintTo through the argument's type and prints the row's name in a failure
    // instead of the raw bytes of the struct.
    friend void PrintTo(const LayoutCase& row, std::ostream* out) { *out << row.name; }
};

class MessageDialogLayoutTest : public testing::TestWithParam<LayoutCase> {
protected:
    // GoogleTest sets the parameter before it builds the fixture, so GetParam() can be used in
    // this initializer.
    const MessageDialogLayout m_layout = LayOutMessageDialog(GetParam().text, GetParam().font);

    // The distance from `rect` to the nearest edge of the client area; negative when it sticks out.
    [[nodiscard]] int GapToEdges(const PixelRect& rect) const {
        // The smallest of the four gaps decides: a rectangle at left 10, top 10 that passes the
        // right edge by 3 gives -3.
        return std::min(
            {rect.left, rect.top, m_layout.clientWidth - rect.Right(), m_layout.clientHeight - rect.Bottom()});
    }

    // A gap of 0 counts as inside: Right() and Bottom() may equal the client area's width and
    // height.
    [[nodiscard]] bool InsideClientArea(const PixelRect& rect) const { return GapToEdges(rect) >= 0; }
};

TEST_P(MessageDialogLayoutTest, LabelHoldsTheWholeTextInsideTheClientArea) {
    EXPECT_GE(m_layout.label.width, GetParam().text.width);
    EXPECT_GE(m_layout.label.height, GetParam().text.height);
    EXPECT_TRUE(InsideClientArea(m_layout.label));
}

TEST_P(MessageDialogLayoutTest, ButtonLiesInsideTheClientAreaBelowTheLabel) {
    EXPECT_TRUE(InsideClientArea(m_layout.button));
    EXPECT_GE(m_layout.button.top, m_layout.label.Bottom());
}

TEST_P(MessageDialogLayoutTest, LabelAndButtonKeepACharacterFromTheEdgesAndEachOther) {
    // The least margin grows with the font: 7 pixels with the {13, 7} font, 13 in LargeFont.
    const int margin = GetParam().font.averageCharWidth;
    EXPECT_GE(GapToEdges(m_layout.label), margin) << "label to the client area's edge";
    EXPECT_GE(GapToEdges(m_layout.button), margin) << "button to the client area's edge";
    EXPECT_GE(m_layout.button.top - m_layout.label.Bottom(), margin) << "label to button";
}

TEST_P(MessageDialogLayoutTest, ButtonIsCentredToAPixel) {
    const int leftGap = m_layout.button.left;
    const int rightGap = m_layout.clientWidth - m_layout.button.Right();
    // When the client width less the button width is odd, say 201, the gaps come to 100 and 101,
    // so a difference of 1 must pass.
    EXPECT_LE(std::abs(leftGap - rightGap), 1) << "left " << leftGap << ", right " << rightGap;
}

TEST_P(MessageDialogLayoutTest, ButtonIsAtLeastOneLineTallAndWiderThanTall) {
    EXPECT_GE(m_layout.button.height, GetParam().font.lineHeight);
    EXPECT_GT(m_layout.button.width, m_layout.button.height);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, MessageDialogLayoutTest,
                         testing::Values(
                             // Wine's message font (Tahoma, 8 points) and resapply's three lines wrapped at 512 pixels.
                             LayoutCase{"WrappedLines", {507, 52}, {13, 7}},
                             LayoutCase{"OddClientWidth", {453, 13}, {13, 7}},           // cannot be halved evenly
                             LayoutCase{"TextNarrowerThanTheButton", {40, 13}, {13, 7}}, // the button sets the width
                             LayoutCase{"NoText", {0, 0}, {13, 7}},
                             LayoutCase{"LargeFont", {1200, 620}, {29, 13}}, // as at twice the usual pixels per inch
                             LayoutCase{"TinyFont", {9, 4}, {4, 1}}),        // 7/4 of a line is barely more than a line
                         [](const auto& row) { return std::string(row.param.name); });

struct WrapCase {
    const char* name;
    int screenWidth;
    int wrapWidth;
    friend void PrintTo(const WrapCase& row, std::ostream* out) { *out << row.name; }
};

class MessageWrapWidthTest : public testing::TestWithParam<WrapCase> {};

TEST_P(MessageWrapWidthTest, IsHalfTheDisplayAndAtLeastOnePixel) {
    EXPECT_EQ(MessageWrapWidth(GetParam().screenWidth), GetParam().wrapWidth);
}

// Half is rounded down, 1025 to 512; widths 1 and 0 would give 0, so the result is raised to 1.
INSTANTIATE_TEST_SUITE_P(Displays, MessageWrapWidthTest,
                         testing::Values(WrapCase{"Default", 1024, 512}, WrapCase{"Small", 640, 320},
                                         WrapCase{"OddWidth", 1025, 512}, WrapCase{"OnePixel", 1, 1},
                                         WrapCase{"NoWidth", 0, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
