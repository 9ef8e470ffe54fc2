#pragma once

#include "DisplayModeRecord.h"

#include <cstdint>
#include <string>

// The two display-mode calls of the platform, as the mode change uses them.
class DisplaySettings {
public:
    DisplaySettings() = default;
    DisplaySettings(const DisplaySettings&) = delete;
    DisplaySettings& operator=(const DisplaySettings&) = delete;
    DisplaySettings(DisplaySettings&&) = delete;
    DisplaySettings& operator=(DisplaySettings&&) = delete;
    virtual ~DisplaySettings() = default;
    // Fills `record` with the mode at `index` of the current display device; false past its last mode.
    virtual bool Enumerate(std::uint32_t index, DisplayModeRecord& record) = 0;
    // Switches the default display device to `record`; returns the platform's result code.
    virtual long Change(DisplayModeRecord& record, std::uint32_t flags) = 0;
};

constexpr std::uint32_t kDmPelsWidth = 0x00080000;
constexpr std::uint32_t kDmPelsHeight = 0x00100000;

// Switches the display to width x height at once, without storing it in the system's display settings. The
// mode list is walked to its end first, so the record describes the last listed mode apart from its size.
// A refused change raises EDisplayModeError.
void ChangeResolution(DisplaySettings& settings, std::int32_t width, std::int32_t height);

// The same on the real display (Windows only).
void ChangeResolution(std::int32_t width, std::int32_t height);

// "Cannot switch the display to <width> x <height>. <reason>" for a refused change.
std::string DisplayChangeFailureMessage(std::int32_t width, std::int32_t height, long result);
