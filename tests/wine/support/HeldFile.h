#pragma once

#include <windows.h>

#include <string>

// An existing file kept open by this test program, as another program would hold it, for as long as the
// object lives. To a child process this handle is another process's.
class HeldFile {
public:
    HeldFile(const std::string& path, DWORD access, DWORD shareMode);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    HeldFile(HeldFile&&) = delete;
    HeldFile& operator=(HeldFile&&) = delete;

    [[nodiscard]] bool IsOpen() const noexcept { return m_handle != INVALID_HANDLE_VALUE; }
    // GetLastError() right after the open, for a message when it failed.
    [[nodiscard]] DWORD OpenError() const noexcept { return m_openError; }

private:
    HANDLE m_handle;
    DWORD m_openError;
};
