// The notification record passed to Shell_NotifyIcon, its message codes and flags, and the mouse
// messages the notification area reports back.
#pragma once

#include <cstdint>

namespace tav {

inline constexpr std::int32_t NIM_ADD = 0;
inline constexpr std::int32_t NIM_MODIFY = 1;
inline constexpr std::int32_t NIM_DELETE = 2;

inline constexpr std::uint32_t NIF_MESSAGE = 1;
inline constexpr std::uint32_t NIF_ICON = 2;
inline constexpr std::uint32_t NIF_TIP = 4;

// The message the tray icon's hidden window receives for every mouse action on the icon.
inline constexpr std::uint32_t kTrayCallbackMessage = 1124;

inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x206;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x208;
inline constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x209;

inline constexpr int kTipBytes = 64;  // 63 characters and the terminating zero

// The record in its 88-byte form: six 32-bit fields and the tip.
struct NotifyIconData {
    std::uint32_t cbSize = 0;
    std::uint32_t hWnd = 0;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    std::uint32_t hIcon = 0;
    char szTip[kTipBytes] = {};
};
static_assert(sizeof(NotifyIconData) == 88);

}  // namespace tav
