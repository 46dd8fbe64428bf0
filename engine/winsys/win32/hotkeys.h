// Keyboard shortcuts on Windows (RegisterHotKey), with the X11 backend's interface: the pager
// hands in key texts ("Ctrl+Alt+Shift+3") with an action each, and runs ProcessEvents from its
// message loop.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tav {

class Win32Hotkeys {
  public:
    struct Key {
        std::string keys;  // modifiers (Ctrl, Alt, Shift, Super) and a key name, joined by "+"
        std::function<void()> action;
    };

    // Messages go to report, one line each without a newline (stderr unless set).
    explicit Win32Hotkeys(std::function<void(const std::string&)> report = nullptr);
    ~Win32Hotkeys();
    Win32Hotkeys(const Win32Hotkeys&) = delete;
    Win32Hotkeys& operator=(const Win32Hotkeys&) = delete;

    // Registers each key after releasing those registered before. A key text that names no
    // key, and a combination that another program holds already, is reported once and skipped;
    // the others work. Returns how many keys were registered.
    int Grab(const std::vector<Key>& keys);
    void Release();

    // Runs the action of each registered key pressed since the last call.
    void ProcessEvents();

    // The window with the keyboard focus as the census names windows (the unowned top-level
    // window that owns the foreground one); 0 for none.
    std::uint32_t FocusedWindow();

    // The modifiers (MOD_ flags) and virtual key of a key text; nullopt when it names no key.
    struct Combination {
        UINT modifiers = 0;
        UINT key = 0;
        friend bool operator==(const Combination&, const Combination&) = default;
    };
    static std::optional<Combination> Parse(const std::string& keys);

  private:
    HWND window_ = nullptr;
    std::vector<std::function<void()>> actions_;  // by hot key id
    std::vector<int> registered_;
    std::function<void(const std::string&)> report_;
};

}  // namespace tav
