#include "ToolMain.h"

#include "Application.h"
#include "FailureReport.h"
#include "logic/Exceptions.h"

#include <windows.h>

#include <exception>
#include <new>

int RunTool(ToolSteps steps, const char* title) noexcept {
    // Sizes in pixels of the current mode, not scaled ones: this comes before anything reads a size.
    ::SetProcessDPIAware();
    InstallFaultReport();
    try {
        Application application;
        steps(application);
        application.SetTitle(title);
        application.Run();
        return 0;
    } catch (const Exception& failure) {
        // Unwinding has closed every file and window by now.
        ShowFailureReport(failure.ClassName(), failure.Address(), failure.Message());
    } catch (const std::bad_alloc&) {
        ShowFailureReport("EOutOfMemory", __builtin_extract_return_addr(__builtin_return_address(0)), "Out of memory");
    } catch (const std::exception& failure) {
        ShowFailureReport("Exception", __builtin_extract_return_addr(__builtin_return_address(0)), failure.what());
    }
    return 1;
}
