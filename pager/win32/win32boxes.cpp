/*
 * Shows the core's messages and errors as modal Windows boxes; an error box is counted while it is
 * up, so that ErrorShown can answer during the messages handled meanwhile.
 */
#include "pager/win32/win32boxes.h"

#include <string>

#include "engine/winsys/win32/utf16.h"

namespace tav {

namespace {

// The program file's name without its folder and its ".exe".
std::wstring ProgramFileName() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    // C:\apps\pager.exe gives "pager"; a name whose only dot comes first stays whole.
    if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0) {
        name.resize(dot);
    }
    return name;
}

}  // namespace

void Win32MessageBoxes::ShowMessage(std::string_view text) {
    ::MessageBoxW(owner_, win32::WidenShown(text).c_str(), ProgramFileName().c_str(),
                  MB_OK | MB_SETFOREGROUND);
}

void Win32MessageBoxes::ShowError(std::string_view message) {
    ++errorsShown_;
    ::MessageBoxW(owner_, (win32::WidenShown(message) + L".").c_str(), L"Tavrinth 2.5",
                  MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
    --errorsShown_;
}

}  // namespace tav
