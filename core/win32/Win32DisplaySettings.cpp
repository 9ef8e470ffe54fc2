/*
 * Binds the resolution logic to the real display. The two-argument ChangeResolution creates the
 * Win32 settings object and passes it to the overload that takes the settings as a parameter.
 */
#include "logic/UChangeResolution.h"

#include "logic/DisplayModeRecord.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Whole structures are copied below, so a difference in size or in these offsets has to stop the
// build.
static_assert(sizeof(DEVMODEA) == sizeof(DisplayModeRecord));
static_assert(offsetof(DEVMODEA, dmFields) == offsetof(DisplayModeRecord, dmFields));
static_assert(offsetof(DEVMODEA, dmPelsWidth) == offsetof(DisplayModeRecord, dmPelsWidth));
static_assert(offsetof(DEVMODEA, dmPelsHeight) == offsetof(DisplayModeRecord, dmPelsHeight));
static_assert(DM_PELSWIDTH == kDmPelsWidth && DM_PELSHEIGHT == kDmPelsHeight);

// The record travels to and from the platform's own type by copy, which keeps the aliasing rules intact.
class Win32DisplaySettings final : public DisplaySettings {
public:
    bool Enumerate(std::uint32_t index, DisplayModeRecord& record) override {
        DEVMODEA mode;
        // Copied in as well as out, because EnumDisplaySettingsA reads the structure's size fields
        // before filling in the rest.
        std::memcpy(&mode, &record, sizeof mode);
        const BOOL listed = ::EnumDisplaySettingsA(nullptr, index, &mode);
        std::memcpy(&record, &mode, sizeof mode);
        return listed != FALSE;
    }

    long Change(DisplayModeRecord& record, std::uint32_t flags) override {
        DEVMODEA mode;
        std::memcpy(&mode, &record, sizeof mode);
        // Works on a copy, so the caller's record stays as it was.
        return ::ChangeDisplaySettingsA(&mode, flags);
    }
};

} // namespace

void ChangeResolution(std::int32_t width, std::int32_t height) {
    Win32DisplaySettings settings;
    ChangeResolution(settings, width, height);
}
