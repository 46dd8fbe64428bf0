// Keyboard shortcuts grabbed on the X root window, on a connection of their own. The interface
// is plain C++: the pager hands in key texts ("Ctrl+Alt+Shift+3") with an action each, and runs
// ProcessEvents when the descriptor turns readable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tav {

class XcbConnection;

class Hotkeys {
  public:
    struct Key {
        std::string keys;  // modifiers (Ctrl, Alt, Shift, Super) and a key name, joined by "+"
        std::function<void()> action;
    };

    // Opens a connection of its own to the program's display, so that key events never mix with
    // the window system's, and reads the atoms from the program's table. Messages go to report,
    // one line each without a newline (stderr unless set).
    explicit Hotkeys(const XcbConnection& program,
                     std::function<void(const std::string&)> report = nullptr);
    // Releases every grab.
    ~Hotkeys();
    Hotkeys(const Hotkeys&) = delete;
    Hotkeys& operator=(const Hotkeys&) = delete;

    bool Connected() const;
    int Fd() const;

    // Grabs each key, every combination also with Num Lock and Caps Lock on, after releasing
    // the keys grabbed before. A key text that names no key, and a combination that another
    // client holds already, is reported once and skipped; the others work. Returns how many
    // keys were grabbed.
    int Grab(const std::vector<Key>& keys);
    // Lets go of every key.
    void Release();

    // Runs the action of each grabbed key pressed since the last call.
    void ProcessEvents();

    // The window with the keyboard focus as the census names windows: the window manager's
    // active window, or else the top-level window that holds the input focus; 0 for none.
    std::uint32_t FocusedWindow();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tav
