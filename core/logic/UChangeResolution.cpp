/*
 * Changes the display size through the DisplaySettings interface, so the sequence can run without
 * a real display. One record passes through the whole sequence: the enumeration fills it, the
 * wanted size overwrites part of it, and the change call receives it. A result other than success
 * becomes an exception whose message names the size and the reason.
 */
#include "UChangeResolution.h"

#include "DisplayModeRecord.h"
#include "Exceptions.h"

#include <cstdint>
#include <string>

namespace {

constexpr long kDispChangeSuccessful = 0;

std::string ReasonFor(long result) {
    switch (result) {
    case -2: return "The graphics mode is not supported";
    case -1: return "The display driver failed the specified graphics mode";
    case 1: return "The computer must be restarted for the graphics mode to work";
    case -4: return "An invalid set of flags was passed in";
    case -5: return "An invalid parameter was passed in";
    case -3: return "Unable to write settings to the registry";
    case -6: return "The settings change was unsuccessful because the system is DualView capable";
    // Keeps the number of a code not listed above, so the report still tells what came back.
    default: return "Unknown result code " + std::to_string(result);
    }
}

} // namespace

std::string DisplayChangeFailureMessage(std::int32_t width, std::int32_t height, long result) {
    return "Cannot switch the display to " + std::to_string(width) + " x " + std::to_string(height) + ". " +
           ReasonFor(result);
}

void ChangeResolution(DisplaySettings& settings, std::int32_t width, std::int32_t height) {
    DisplayModeRecord record{};
    // The record's size has to be set before the first enumeration call, which relies on it.
    record.dmSize = sizeof record;
    record.dmDriverExtra = 0;
    // Walk the whole list: the record ends up describing the last mode the device offers.
    for (std::uint32_t index = 0; settings.Enumerate(index, record); ++index) {
    }
    // Set after the walk, because enumerating overwrites these members. Marking only width and
    // height leaves the other values in the record unmarked for the change.
    record.dmFields = kDmPelsWidth | kDmPelsHeight;
    // Negative sizes are not refused here; -1 goes on as 0xFFFFFFFF and the platform decides.
    record.dmPelsWidth = static_cast<std::uint32_t>(width);
    record.dmPelsHeight = static_cast<std::uint32_t>(height);
    // Flags 0: switch now, write nothing to the stored settings.
    const long result = settings.Change(record, 0);
    // The restart code 1 is positive but counts as a failure too.
    if (result != kDispChangeSuccessful) throw EDisplayModeError(DisplayChangeFailureMessage(width, height, result));
}
