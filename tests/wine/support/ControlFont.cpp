#include "ControlFont.h"

#include "WindowInspection.h"
#include "fontprobe/ControlFontProbe.h"
#include "win32/FilePaths.h"
#include "win32/UniqueHandle.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

struct ThreadTraits { // CreateRemoteThread fails with null
    static HANDLE Invalid() noexcept { return nullptr; }
    static void Close(HANDLE h) noexcept { ::CloseHandle(h); }
};
using UniqueThread = UniqueHandle<HANDLE, ThreadTraits>;

// A system function of one pointer-sized argument, such as LoadLibraryW, as the start of a thread. The detour
// through void (*)() tells the compiler that the types differ on purpose.
template <typename Function> LPTHREAD_START_ROUTINE AsThreadStart(Function* function) {
    return reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(function));
}

// Runs `function(argument)` on a new thread of `process` and returns the thread's exit code; nothing when the
// thread could not start or did not end in the time a process that is not hung needs.
std::optional<DWORD> RunRemote(HANDLE process, LPTHREAD_START_ROUTINE function, void* argument) {
    const UniqueThread thread(::CreateRemoteThread(process, nullptr, 0, function, argument, 0, nullptr));
    if (!thread.IsValid()) return std::nullopt;
    DWORD exitCode = 0;
    if (::WaitForSingleObject(thread.Get(), kWindowAnswerTimeout) != WAIT_OBJECT_0 ||
        ::GetExitCodeThread(thread.Get(), &exitCode) == FALSE)
        return std::nullopt;
    return exitCode;
}

// Memory in another process, freed when this goes.
class RemoteMemory {
public:
    RemoteMemory(HANDLE process, std::size_t size)
        : m_process(process),
          m_address(::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
    ~RemoteMemory() {
        if (m_address != nullptr) ::VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;
    RemoteMemory(RemoteMemory&&) = delete;
    RemoteMemory& operator=(RemoteMemory&&) = delete;

    [[nodiscard]] void* Address() const noexcept { return m_address; }
    [[nodiscard]] bool Write(const void* data, std::size_t size) const {
        return m_address != nullptr && ::WriteProcessMemory(m_process, m_address, data, size, nullptr) != FALSE;
    }
    [[nodiscard]] bool Read(void* data, std::size_t size) const {
        return m_address != nullptr && ::ReadProcessMemory(m_process, m_address, data, size, nullptr) != FALSE;
    }

private:
    HANDLE m_process;
    void* m_address;
};

// "what failed: error N", with the calling thread's last error.
std::string FailedStep(const char* what) {
    return std::string(what) + ": error " + std::to_string(::GetLastError());
}

} // namespace

// kernel32 lies at the same address in every process, so this process's LoadLibraryW and FreeLibrary are the
// other one's too; and the probe's export lies at the same offset from the probe's base in both.
ControlFontReader::ControlFontReader(HANDLE process) : m_process(process) {
    const std::wstring path = ExeDirectory() + L"control_font_probe.dll";
    const std::size_t size = (path.size() + 1) * sizeof(wchar_t);
    const RemoteMemory remotePath(process, size);
    if (!remotePath.Write(path.c_str(), size)) {
        m_failure = FailedStep("writing the probe's path into the tool");
        return;
    }
    const auto loaded = RunRemote(process, AsThreadStart(&::LoadLibraryW), remotePath.Address());
    if (!loaded || *loaded == 0) {
        m_failure =
            loaded ? "LoadLibraryW of the probe in the tool returned null" : FailedStep("LoadLibraryW's thread");
        return;
    }
    m_remoteModule = *loaded;
    m_localModule = ::LoadLibraryW(path.c_str());
    auto* const local = m_localModule != nullptr ? ::GetProcAddress(m_localModule, kReadControlFontExport) : nullptr;
    if (local == nullptr) {
        m_failure = FailedStep("loading the probe here");
        return;
    }
    const auto offset = reinterpret_cast<std::uintptr_t>(local) - reinterpret_cast<std::uintptr_t>(m_localModule);
    m_readControlFont = reinterpret_cast<LPTHREAD_START_ROUTINE>(std::uintptr_t{m_remoteModule} + offset);
}

ControlFontReader::~ControlFontReader() {
    if (m_remoteModule != 0)
        RunRemote(m_process, AsThreadStart(&::FreeLibrary), reinterpret_cast<void*>(std::uintptr_t{m_remoteModule}));
    if (m_localModule != nullptr) ::FreeLibrary(m_localModule);
}

std::optional<LOGFONTA> ControlFontReader::FontOf(HWND control) {
    if (m_readControlFont == nullptr) return std::nullopt;
    ControlFontRequest request{};
    request.control = control;
    const RemoteMemory remoteRequest(m_process, sizeof request);
    if (!remoteRequest.Write(&request, sizeof request)) {
        m_failure = FailedStep("writing the request into the tool");
        return std::nullopt;
    }
    const auto read = RunRemote(m_process, m_readControlFont, remoteRequest.Address());
    if (!read || *read == FALSE || !remoteRequest.Read(&request, sizeof request)) {
        m_failure = read ? "the probe in the tool could not read the font" : FailedStep("the probe's thread");
        return std::nullopt;
    }
    return request.font;
}
