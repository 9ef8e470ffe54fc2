// Demonstrates one round trip on the real display: records and switches with resapply, switches back with
// resrevert, printing the size at each step. Both tools are expected beside this program; they run in a fresh
// folder under the system's temporary directory.
//   round_trip.exe [PICTURES]
// With PICTURES, a folder, it saves there a picture of the screen before, after resapply and after resrevert
// (before.bmp, after-resapply.bmp, after-resrevert.bmp), sizes.txt with the size of each as it was measured
// ("after-resapply 800 600", a line each), and the ScreenArea_Old.txt that resapply wrote.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <ios>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Keeps the final backslash so that a file name can be appended directly: C:\a\b.exe gives C:\a\.
// Without a backslash, npos + 1 wraps to 0 and the result is empty.
std::string Directory(const std::string& path) {
    return path.substr(0, path.find_last_of('\\') + 1);
}

std::string ModuleDirectory() {
    std::vector<char> path(32768);
    const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return Directory(std::string(path.data(), length));
}

// Asks the system anew on each call, so the line shows the size in force at that moment, and
// flushes so that it appears before the next tool starts.
void PrintSize(const char* when) {
    std::printf("%-32s %d x %d\n", when, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    std::fflush(stdout);
}

// Binary mode keeps CR and LF as they are for Visible. A file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Makes line ends visible on one printed line: 800\r\n600\r\n becomes 800<CR><LF>600<CR><LF>.
std::string Visible(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        if (c == '\r')
            text += "<CR>";
        else if (c == '\n')
            text += "<LF>";
        else
            text += c;
    }
    return text;
}

// Starts the program with `directory` as its current directory and blocks until it ends, however
// long a dialog keeps it open. The result is its exit code, or 255 when it could not be started.
DWORD Run(const std::string& exe, const std::string& directory) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Quoted so that a path with spaces stays one argument, and held in a variable because
    // CreateProcessA takes a writable buffer.
    std::string commandLine = "\"" + exe + "\"";
    if (!::CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(),
                          &startup, &process)) {
        std::printf("cannot start %s (error %lu)\n", exe.c_str(), ::GetLastError());
        return 255;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    // Stays 255 if the exit code cannot be fetched.
    DWORD code = 255;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return code;
}

// The whole screen as a 24-bit bitmap file, NAME.bmp in FOLDER, and a line "NAME WIDTH HEIGHT" in SIZES.
void SaveScreen(const std::string& folder, const char* name, std::ostream& sizes) {
    const std::string path = folder + name + ".bmp";
    // Measured once, so that the bitmap, its header and the line in `sizes` agree.
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    // A positive height means rows run from the bottom up, the usual order in a bitmap file, so
    // the pixels can be written out as they lie in memory.
    info.bmiHeader = {.biSize = sizeof(BITMAPINFOHEADER),
                      .biWidth = width,
                      .biHeight = height,
                      .biPlanes = 1,
                      .biBitCount = 24,
                      .biCompression = BI_RGB,
                      .biSizeImage = 0,
                      .biXPelsPerMeter = 0,
                      .biYPelsPerMeter = 0,
                      .biClrUsed = 0,
                      .biClrImportant = 0};
    void* bits = nullptr;
    // The pixels behind `bits` belong to the bitmap, so they must be written to the file before it
    // is deleted.
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Kept so that it can be selected back later: a bitmap must not be deleted while a device
    // context still holds it.
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    ::GdiFlush();
    // Rows are padded to a multiple of four bytes: a width of 801 needs 2403, and (2403 + 3) & ~3
    // gives 2404, while 800 needs exactly 2400.
    const auto stride = static_cast<DWORD>(((width * 3) + 3) & ~3);
    const DWORD imageSize = stride * static_cast<DWORD>(height);
    // 14 + 40 = 54 bytes of headers come before the pixels, so an 800 x 600 picture makes a file
    // of 54 + 1440000 bytes.
    constexpr DWORD kImageOffset = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    const BITMAPFILEHEADER header{.bfType = 0x4D42,
                                  .bfSize = kImageOffset + imageSize,
                                  .bfReserved1 = 0,
                                  .bfReserved2 = 0,
                                  .bfOffBits = kImageOffset};
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(&header), sizeof header);
    file.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    file.write(static_cast<const char*>(bits), static_cast<std::streamsize>(imageSize));
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    sizes << name << ' ' << width << ' ' << height << '\n' << std::flush;
    std::printf("%-32s %s\n", "screen saved as", path.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // An empty string means that no pictures are wanted, and the steps below test for that.
    const std::string pictures = argc > 1 ? std::string(argv[1]) + "\\" : std::string();
    const std::string tools = ModuleDirectory();
    std::vector<char> temp(MAX_PATH + 1);
    ::GetTempPathA(static_cast<DWORD>(temp.size()), temp.data());
    // GetTempPathA ends its result with a backslash, so the folder name follows directly.
    const std::string folder = std::string(temp.data()) + "resolution-demo\\";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    // The tools look for their size files beside their own executable, hence the copies, which
    // overwrite those of an earlier run. The old-size file is deleted so that the one shown later
    // can only come from this run.
    for (const char* name : {"resapply.exe", "resrevert.exe"})
        ::CopyFileA((tools + name).c_str(), (folder + name).c_str(), FALSE);
    ::DeleteFileA((folder + "ScreenArea_Old.txt").c_str());
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read back below. Binary mode keeps each \r\n from becoming \r\r\n.
    std::ofstream(folder + "ScreenArea_New.txt", std::ios::binary) << "800\r\n600\r\n";

    std::printf("%-32s %s\n", "tools and files in", folder.c_str());
    std::printf("%-32s %s\n", "ScreenArea_New.txt holds", Visible(ReadFile(folder + "ScreenArea_New.txt")).c_str());
    PrintSize("display at the start:");
    // Stays closed when no pictures are wanted; otherwise one stream collects the lines of all
    // three pictures.
    std::ofstream sizes;
    if (!pictures.empty()) {
        sizes.open(pictures + "sizes.txt", std::ios::binary);
        SaveScreen(pictures, "before", sizes);
    }

    const DWORD applied = Run(folder + "resapply.exe", folder);
    std::printf("%-32s exit code %lu\n", "resapply ran:", applied);
    std::printf("%-32s %s\n", "ScreenArea_Old.txt now holds", Visible(ReadFile(folder + "ScreenArea_Old.txt")).c_str());
    PrintSize("display after resapply:");
    if (!pictures.empty()) {
        SaveScreen(pictures, "after-resapply", sizes);
        ::CopyFileA((folder + "ScreenArea_Old.txt").c_str(), (pictures + "ScreenArea_Old.txt").c_str(), FALSE);
    }

    // Runs whatever resapply returned, and relies on the ScreenArea_Old.txt that resapply left in
    // the same folder.
    const DWORD reverted = Run(folder + "resrevert.exe", folder);
    std::printf("%-32s exit code %lu\n", "resrevert ran:", reverted);
    PrintSize("display after resrevert:");
    if (!pictures.empty()) SaveScreen(pictures, "after-resrevert", sizes);
    // Only the two exit codes decide the result; a picture that could not be saved does not change
    // it.
    return applied == 0 && reverted == 0 ? 0 : 1;
}
