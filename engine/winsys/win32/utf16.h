// Text at the Windows boundary: the program keeps UTF-8, the system's W functions take UTF-16,
// and window handles travel as the interface's 32-bit numbers.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/winsys/windowsystem.h"

namespace tav::win32 {

// nullopt for bytes that are no UTF-8.
std::optional<std::wstring> Widen(std::string_view utf8);
// For showing: bytes that are no UTF-8 (a line cut inside a character) become U+FFFD.
std::wstring WidenShown(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view utf16);

// Window handles are 32-bit values on 64-bit Windows too (they are shared with 32-bit
// programs), sign-extended when widened to a pointer.
inline WindowHandle HandleOf(HWND window) {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}
inline HWND WindowOf(WindowHandle handle) {
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(handle)));
}

}  // namespace tav::win32
