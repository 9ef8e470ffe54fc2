/*
 * Holds an existing file open from constructor to destructor; member order makes GetLastError run
 * after CreateFileA.
 */
#include "HeldFile.h"

#include <string>

HeldFile::HeldFile(const std::string& path, DWORD access, DWORD shareMode)
    : m_handle(::CreateFileA(path.c_str(), access, shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
      m_openError(::GetLastError()) {}

HeldFile::~HeldFile() {
    if (IsOpen()) ::CloseHandle(m_handle);
}
