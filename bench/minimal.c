/* The least a run of resapply has to ask of Windows, as a yardstick for the real tool: a hidden window with a
   title, the old size written beside the executable, the new-size file found and read, the display modes
   enumerated and the mode changed. No checks beyond what the calls need, no failure report. */
#include <windows.h>

static char *AppendDecimal(char *out, int value) {
    char digits[12];
    int count = 0;
    unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    if (value < 0) *out++ = '-';
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

static const char *ParseDecimal(const char *text, const char *end, int *value) {
    int result = 0;
    while (text < end && *text >= '0' && *text <= '9') result = result * 10 + (*text++ - '0');
    *value = result;
    while (text < end && (*text == '\r' || *text == '\n')) ++text;
    return text;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)previous;
    (void)commandLine;
    (void)show;

    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "MinimalRun";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "MinimalRun", "resapply", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0, NULL,
                                  NULL, instance, NULL);

    wchar_t path[MAX_PATH + 32];
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    while (length > 0 && path[length - 1] != L'\\') --length;

    char text[32];
    char *end = AppendDecimal(text, GetSystemMetrics(SM_CXSCREEN));
    *end++ = '\r';
    *end++ = '\n';
    end = AppendDecimal(end, GetSystemMetrics(SM_CYSCREEN));
    *end++ = '\r';
    *end++ = '\n';
    lstrcpyW(path + length, L"ScreenArea_Old.txt");
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD done = 0;
    WriteFile(file, text, (DWORD)(end - text), &done, NULL);
    CloseHandle(file);

    lstrcpyW(path + length, L"ScreenArea_New.txt");
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(path, &found);
    FindClose(find);
    char bytes[4096];
    file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ReadFile(file, bytes, sizeof bytes, &done, NULL);
    CloseHandle(file);
    int width = 0;
    int height = 0;
    ParseDecimal(ParseDecimal(bytes, bytes + done, &width), bytes + done, &height);

    DEVMODEA mode = {0};
    mode.dmSize = sizeof mode;
    for (DWORD index = 0; EnumDisplaySettingsA(NULL, index, &mode); ++index) {
    }
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = (DWORD)width;
    mode.dmPelsHeight = (DWORD)height;
    LONG result = ChangeDisplaySettingsA(&mode, 0);

    DestroyWindow(window);
    return result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}
