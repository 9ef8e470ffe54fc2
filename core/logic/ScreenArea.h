#pragma once

#include <cstdint>

// One screen size in pixels. Nothing is checked: zero and negative values pass through as they are.
struct ScreenArea {
    std::int32_t width;
    std::int32_t height;

    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};
