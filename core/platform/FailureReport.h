#pragma once

#include <string>

// Shows the failure report for a failure of class `className` raised at code address `address`: a task-modal
// stop box titled "Application Error". With a debugger attached the failure goes to the debugger instead.
void ShowFailureReport(const char* className, const void* address, const std::string& message) noexcept;

// From here on a processor fault that nothing handles ends in the failure report and exit code 1, never in
// the system's own error-reporting dialog.
void InstallFaultReport() noexcept;
