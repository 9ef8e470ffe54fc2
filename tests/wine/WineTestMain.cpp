// Entry of the Windows-side tests: whatever the tests did, the display ends at the desktop's own size.
#include "support/Display.h"

#include <gtest/gtest.h>
#include <windows.h>

int main(int argc, char** argv) {
    // Sizes in real pixels, as the tools see them.
    ::SetProcessDPIAware();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!SwitchDisplay(kStartDisplaySize)) return 1;
    return result;
}
