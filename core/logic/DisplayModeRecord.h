#pragma once

#include <cstddef>
#include <cstdint>

// The ANSI display-mode record (DEVMODEA) in its full 156-byte layout, in platform-free types. Only the
// members that the mode change touches are named; the platform fills and reads the rest.
struct DisplayModeRecord {
    std::uint8_t deviceName[32];
    std::uint16_t specVersion;
    std::uint16_t driverVersion;
    std::uint16_t dmSize;
    std::uint16_t dmDriverExtra;
    std::uint32_t dmFields;
    std::uint8_t between[60]; // position, orientation, colour, form name and log pixels
    std::uint32_t dmBitsPerPel;
    std::uint32_t dmPelsWidth;
    std::uint32_t dmPelsHeight;
    std::uint8_t after[40]; // flags, frequency, ICM and panning members
};

static_assert(sizeof(DisplayModeRecord) == 156);
static_assert(offsetof(DisplayModeRecord, dmSize) == 36);
static_assert(offsetof(DisplayModeRecord, dmDriverExtra) == 38);
static_assert(offsetof(DisplayModeRecord, dmFields) == 40);
static_assert(offsetof(DisplayModeRecord, dmPelsWidth) == 108);
static_assert(offsetof(DisplayModeRecord, dmPelsHeight) == 112);
