// Loaded by a test into a tool's process, to read there what Wine does not pass between processes: WM_GETFONT
// and what a font handle stands for.
#include "ControlFontProbe.h"

#include "support/WindowInspection.h"

extern "C" __declspec(dllexport) DWORD WINAPI ReadControlFont(void* parameter) {
    auto& request = *static_cast<ControlFontRequest*>(parameter);
    // The control's own thread answers; within one process the message passes.
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutA(request.control, WM_GETFONT, 0, 0, SMTO_NORMAL, kWindowAnswerTimeout, &answer) == 0)
        return FALSE;
    auto* font = reinterpret_cast<HFONT>(answer);
    // A control that was given no font paints with the DC's default, the system font.
    if (font == nullptr) font = static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
    const bool read = ::GetObjectA(font, sizeof request.font, &request.font) == static_cast<int>(sizeof request.font);
    return read ? TRUE : FALSE;
}
