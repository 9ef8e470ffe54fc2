/*
 * Gives each Win32 handle a single owner that closes it on destruction, on replacement, or never
 * if it was moved away. The template holds the ownership logic, and a traits type supplies the
 * invalid value and the closing call, so handles of the same raw type can still be closed
 * differently.
 */
#pragma once

#include <windows.h>

#include <utility>

// Move-only owner of one Win32 handle; the traits say what "no handle" is and how to let one go.
template <typename Raw, typename Traits> class UniqueHandle {
public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Raw raw) noexcept : m_raw(raw) {}
    // The source is left with the invalid value, so its destructor closes nothing.
    UniqueHandle(UniqueHandle&& other) noexcept : m_raw(std::exchange(other.m_raw, Traits::Invalid())) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.m_raw, Traits::Invalid()));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    [[nodiscard]] Raw Get() const noexcept { return m_raw; }
    [[nodiscard]] bool IsValid() const noexcept { return m_raw != Traits::Invalid(); }
    // Closes the held handle before storing the new one, so it must not be given the handle it
    // already holds.
    void Reset(Raw raw = Traits::Invalid()) noexcept {
        if (IsValid()) Traits::Close(m_raw);
        m_raw = raw;
    }

private:
    Raw m_raw = Traits::Invalid();
};

struct FileTraits { // CreateFileW fails with INVALID_HANDLE_VALUE, not null
    static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) noexcept { ::CloseHandle(h); }
};
using UniqueFile = UniqueHandle<HANDLE, FileTraits>;

// Same raw type as a file handle, but a search handle must be closed with FindClose.
struct FindTraits {
    static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) noexcept { ::FindClose(h); }
};
using UniqueFind = UniqueHandle<HANDLE, FindTraits>;

// DestroyWindow works only on the thread that created the window, so the owner must be destroyed
// there.
struct WindowTraits {
    static HWND Invalid() noexcept { return nullptr; }
    static void Close(HWND h) noexcept { ::DestroyWindow(h); }
};
using UniqueWindow = UniqueHandle<HWND, WindowTraits>;

struct GdiObjectTraits {
    static HGDIOBJ Invalid() noexcept { return nullptr; }
    static void Close(HGDIOBJ h) noexcept { ::DeleteObject(h); }
};
using UniqueGdiObject = UniqueHandle<HGDIOBJ, GdiObjectTraits>;
