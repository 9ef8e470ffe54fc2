// A tool that fails on purpose, in the way its command line names, so that the Windows-side tests can check
// the failure report for failures that the real tools cannot be made to raise from outside:
//   fault        writes to address 0x10 (a processor fault)
//   raise        raises the system's access-violation exception for a write to 0x10, as the processor would;
//                QEMU's user-mode emulator hands a real fault to Wine as an illegal instruction
//   memory       allocates until the address space is exhausted
//   format       raises a failure whose message holds format directives
//   long         raises a failure whose message is 5000 characters long
//   terminate    throws where nothing may throw
#include "logic/Exceptions.h"
#include "platform/ToolMain.h"

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Fault(Application& /*application*/) {
    // An address the compiler cannot see, so that the store is really made.
    auto* target = reinterpret_cast<volatile int*>(std::strtoul("16", nullptr, 10));
    *target = 1;
}

void RaiseAccessViolation(Application& /*application*/) {
    const ULONG_PTR details[] = {1, 0x10}; // a write, to address 0x10
    ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, details);
}

void ExhaustMemory(Application& /*application*/) {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) blocks.push_back(std::make_unique_for_overwrite<char[]>(std::size_t{64} << 20));
}

void FormatDirectives(Application& /*application*/) {
    throw EConvertError("'%s%n%d%x%p' is not a valid integer value");
}

void LongMessage(Application& /*application*/) {
    throw EConvertError(std::string(5000, 'z'));
}

void ThrowThroughNoexcept() noexcept(false) {
    throw EConvertError("through noexcept");
}

void Terminate(Application& /*application*/) {
    [&]() noexcept { ThrowThroughNoexcept(); }();
}

void Nothing(Application& /*application*/) {}

ToolSteps StepsFor(std::string_view what) {
    if (what == "fault") return Fault;
    if (what == "raise") return RaiseAccessViolation;
    if (what == "memory") return ExhaustMemory;
    if (what == "format") return FormatDirectives;
    if (what == "long") return LongMessage;
    if (what == "terminate") return Terminate;
    return Nothing;
}

} // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR commandLine, int /*show*/) {
    return RunTool(StepsFor(commandLine), "Failure probe");
}
