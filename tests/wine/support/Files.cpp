/*
 * Wraps the Win32 file calls the tests need. Reading, writing, copying, creating directories,
 * setting attributes and removing trees take a narrow path through Widen to a UTF-16 function that
 * does the work, while the existence checks, the sorted listing and the path expansion call the
 * ANSI functions directly. The functions that return void, and FullPath, throw through Fail.
 */
#include "Files.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what, const std::wstring& path) {
    // Taken before the message is built, since the calls made for that can overwrite the thread's
    // last error.
    const DWORD error = ::GetLastError();
    throw std::runtime_error(what + " \"" + AnsiSpelling(path) + "\" failed with error " + std::to_string(error));
}

// Owns one handle from CreateFileW, whose failure value is INVALID_HANDLE_VALUE, not null. It can
// be neither copied nor moved, so the handle is closed once.
struct Handle {
    HANDLE raw;
    explicit Handle(HANDLE opened) : raw(opened) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&&) = delete;
    Handle& operator=(Handle&&) = delete;
    ~Handle() {
        if (raw != INVALID_HANDLE_VALUE) ::CloseHandle(raw);
    }
};

// Names of the entries in `directory`, without "." and "..", whatever letters they hold.
std::vector<std::wstring> WideDirectoryEntries(const std::wstring& directory) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileW((directory + L"\\*").c_str(), &found);
    // A directory that cannot be listed looks empty here; RemoveWideTree then learns from
    // RemoveDirectoryW whether it could go.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return names;
}

bool RemoveWideTree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Nothing to remove counts as success, so a tree that does not exist gives true.
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    // Read-only entries cannot be deleted on Windows; clear the bit first.
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ::DeleteFileW(path.c_str()) != FALSE;
    bool removed = true;
    for (const std::wstring& name : WideDirectoryEntries(path)) {
        std::wstring entry = path;
        entry += L'\\';
        entry += name;
        // The recursive call stands left of &&, so the remaining entries are still tried after one
        // has failed.
        removed = RemoveWideTree(entry) && removed;
    }
    return ::RemoveDirectoryW(path.c_str()) != FALSE && removed;
}

} // namespace

std::wstring Widen(const std::string& ansi) {
    const auto length = static_cast<int>(ansi.size());
    // The first call has no output buffer and only returns the length needed; the second fills the
    // string. As the input length is explicit, no terminating null is counted.
    std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0)),
                      L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string AnsiSpelling(const std::wstring& text) {
    const auto length = static_cast<int>(text.size());
    // With flags 0 and no default character given, a letter the code page lacks is replaced, so
    // the result suits messages but may not name the same file.
    std::string ansi(
        static_cast<std::size_t>(::WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr)),
        '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, ansi.data(), static_cast<int>(ansi.size()), nullptr, nullptr);
    return ansi;
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
    return ReadFileBytes(Widen(path));
}

std::optional<std::string> ReadFileBytes(const std::wstring& path) {
    // Shared for reading and writing: reading must not disturb a test that holds the file open.
    const Handle file{::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.raw == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    // Content of 5000 bytes arrives as 4096, then 904; the next read succeeds with 0 bytes and
    // ends the loop.
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file.raw, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
    WriteFileBytes(Widen(path), bytes);
}

void WriteFileBytes(const std::wstring& path, std::string_view bytes) {
    // Share mode 0 makes this fail while another handle has the file open for reading or writing.
    const Handle file{
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.raw == INVALID_HANDLE_VALUE) Fail("Creating", path);
    DWORD written = 0;
    if (!::WriteFile(file.raw, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        Fail("Writing", path);
}

void MakeDirectory(const std::string& path) {
    MakeDirectory(Widen(path));
}

void MakeDirectory(const std::wstring& path) {
    // Only the last component is created: a missing parent throws, and so does a directory that
    // already exists.
    if (!::CreateDirectoryW(path.c_str(), nullptr)) Fail("Creating the directory", path);
}

void CopyFileTo(const std::string& from, const std::string& to) {
    CopyFileTo(Widen(from), Widen(to));
}

void CopyFileTo(const std::wstring& from, const std::wstring& to) {
    // TRUE refuses an existing target, so unlike WriteFileBytes this replaces nothing.
    if (!::CopyFileW(from.c_str(), to.c_str(), TRUE)) Fail("Copying to", to);
}

void SetAttributes(const std::string& path, DWORD attributes) {
    SetAttributes(Widen(path), attributes);
}

void SetAttributes(const std::wstring& path, DWORD attributes) {
    if (!::SetFileAttributesW(path.c_str(), attributes)) Fail("Setting the attributes of", path);
}

bool IsDirectory(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out separately.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    HANDLE find = ::FindFirstFileA((directory + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileA(find, &found));
    ::FindClose(find);
    // The order in which FindNextFileA returns names depends on the file system; sorting makes
    // listings comparable.
    std::ranges::sort(names);
    return names;
}

bool RemoveTree(const std::string& path) {
    return RemoveWideTree(Widen(path));
}

std::string TestProgramDirectory() {
    std::string path(32768, '\0');
    const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    // The + 1 keeps the backslash: "C:\t\a.exe" gives "C:\t\".
    return path.substr(0, path.find_last_of('\\') + 1);
}

std::string FullPath(const std::string& path) {
    std::string full(32768, '\0');
    const DWORD length = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // On success the length leaves out the terminating null; for a buffer too small it is the size
    // required, hence the >= test.
    if (length == 0 || length >= full.size()) Fail("Expanding", Widen(path));
    full.resize(length);
    return full;
}

std::string SystemMessage(DWORD code) {
    // FormatMessageA allocates the buffer and stores its address here, so LocalFree must release
    // it. For a code without a text it stays null and the message is empty.
    char* text = nullptr;
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message(text != nullptr ? text : "", length);
    ::LocalFree(text);
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be cut off
    // as blanks. "Denied.\r\n" becomes "Denied".
    while (!message.empty() && (static_cast<unsigned char>(message.back()) <= 0x20 || message.back() == '.'))
        message.pop_back();
    return message;
}
