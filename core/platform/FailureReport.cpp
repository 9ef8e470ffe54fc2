#include "FailureReport.h"

#include "logic/FailureReportText.h"
#include "logic/ModulePath.h"
#include "win32/AnsiText.h"
#include "win32/FilePaths.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <exception> // declares __gnu_cxx::__verbose_terminate_handler, defined below
#include <string>

namespace {

// Raised for a debugger to catch, in place of the report.
constexpr DWORD kToolFailureCode = 0xE0524553;

struct ModuleOfAddress {
    std::string name;
    std::uintptr_t base;
};

ModuleOfAddress FindModule(const void* address) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCSTR>(address), &module))
        module = nullptr; // no module holds it: name the executable and show the address itself
    // The whole path, however long: a cut one would end inside a folder's name, not in the module's.
    return {.name = AnsiText(FileNameOf(ModuleFilePath(module))), .base = reinterpret_cast<std::uintptr_t>(module)};
}

LONG WINAPI OnUnhandledFault(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    const auto address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        ShowFailureReport("EAccessViolation", record.ExceptionAddress,
                          AccessViolationMessage(static_cast<std::uint32_t>(address), record.ExceptionInformation[0],
                                                 static_cast<std::uint32_t>(record.ExceptionInformation[1])));
    } else {
        ShowFailureReport("EExternalException", record.ExceptionAddress,
                          "External exception " + Hex8(record.ExceptionCode));
    }
    ::ExitProcess(1);
}

} // namespace

void ShowFailureReport(const char* className, const void* address, const std::string& message) noexcept {
    if (::IsDebuggerPresent()) {
        const std::array<ULONG_PTR, 2> details{reinterpret_cast<ULONG_PTR>(className),
                                               reinterpret_cast<ULONG_PTR>(message.c_str())};
        ::RaiseException(kToolFailureCode, EXCEPTION_NONCONTINUABLE, details.size(), details.data());
    }
    try {
        const ModuleOfAddress module = FindModule(address);
        const auto offset = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) - module.base);
        const std::string text = FailureReportText(className, module.name, offset, message);
        ::MessageBoxA(nullptr, text.c_str(), "Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    } catch (...) {
        // No memory for the module's name and the report's text: the message alone, which needs none.
        ::MessageBoxA(nullptr, message.c_str(), "Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    }
}

void InstallFaultReport() noexcept {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter(OnUnhandledFault);
}

// std::terminate ends here (a failure thrown where nothing may throw). This replaces the runtime's default
// handler, which writes a demangled type name to a console that a GUI program does not have, and whose
// demangler alone would double the size of each tool.
namespace __gnu_cxx {                // NOLINT(cert-dcl58-cpp): the runtime's documented hook, replaced at link time
void __verbose_terminate_handler() { // NOLINT(bugprone-reserved-identifier)
    ShowFailureReport("Exception", __builtin_extract_return_addr(__builtin_return_address(0)),
                      "Abnormal program termination");
    ::ExitProcess(1);
}
} // namespace __gnu_cxx
