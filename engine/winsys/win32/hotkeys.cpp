/*
 * Turns key texts into system-wide hot keys and runs the action of each one pressed. Grab parses a
 * text, registers it on a message-only window and stores its action; the system then posts
 * WM_HOTKEY to that window, and ProcessEvents collects those messages and runs the actions. The
 * hot key id links the two: it is the action's index in actions_ plus one. Construct, grab and
 * process on one thread, since the window's messages reach only the thread that made it.
 */
#include "engine/winsys/win32/hotkeys.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "engine/winsys/win32/utf16.h"

namespace tav {

namespace {

constexpr const wchar_t* kWindowClass = L"Tavrinth.Hotkeys";

std::string Lower(std::string text) {
    for (char& c : text) {
        // The cast matters: tolower is undefined for negative values other than EOF, which the
        // bytes of a non-ASCII character can be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The key names the X11 backend's users write (X keysym names), as virtual keys.
std::optional<UINT> VirtualKey(const std::string& name) {
    // Digits and letters have their upper-case ASCII codes as virtual keys, so "a" yields 'A'. Any
    // other single character falls through and ends as nullopt, as the names below are all longer.
    if (name.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
            return static_cast<UINT>(c);
        }
    }
    const std::string n = Lower(name);
    if (n.size() >= 2 && n[0] == 'f' && std::isdigit(static_cast<unsigned char>(n[1])) != 0) {
        const int number = std::atoi(n.c_str() + 1);
        // Rebuilding the name from the number rejects what atoi lets pass: "f05" gives 5 but is
        // not "f5", and "f1x" gives 1. "f12" yields VK_F1 + 11.
        if (number >= 1 && number <= 24 && n == "f" + std::to_string(number)) {
            return static_cast<UINT>(VK_F1 + number - 1);
        }
    }
    if (n.size() == 4 && n.rfind("kp_", 0) == 0 && n[3] >= '0' && n[3] <= '9') {
        return static_cast<UINT>(VK_NUMPAD0 + (n[3] - '0'));
    }
    // Compared with the lowered name, so an entry written with a capital would never match.
    const struct {
        const char* name;
        UINT key;
    } named[] = {
        {"left", VK_LEFT},      {"right", VK_RIGHT},    {"up", VK_UP},
        {"down", VK_DOWN},      {"home", VK_HOME},      {"end", VK_END},
        {"prior", VK_PRIOR},    {"page_up", VK_PRIOR},  {"next", VK_NEXT},
        {"page_down", VK_NEXT}, {"insert", VK_INSERT},  {"delete", VK_DELETE},
        {"space", VK_SPACE},    {"tab", VK_TAB},        {"return", VK_RETURN},
        {"escape", VK_ESCAPE},  {"backspace", VK_BACK}, {"pause", VK_PAUSE},
    };
    for (const auto& k : named) {
        if (n == k.name) {
            return k.key;
        }
    }
    return std::nullopt;
}

}  // namespace

// Every part before the last must be a modifier and the last one a key: "Ctrl+Alt+3" gives
// MOD_CONTROL | MOD_ALT with '3', and "3" alone has no modifiers. An empty text, or one like
// "Ctrl+", leaves an empty last part and gives nullopt.
std::optional<Win32Hotkeys::Combination> Win32Hotkeys::Parse(const std::string& keys) {
    Combination combination;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = keys.find('+', start + 1);  // "Ctrl++" ends with the key "+"
        const std::string part =
            keys.substr(start, plus == std::string::npos ? plus : plus - start);
        if (plus == std::string::npos) {
            const std::optional<UINT> key = VirtualKey(part);
            if (!key) {
                return std::nullopt;
            }
            combination.key = *key;
            return combination;
        }
        const std::string modifier = Lower(part);
        if (modifier == "ctrl" || modifier == "control") {
            combination.modifiers |= MOD_CONTROL;
        } else if (modifier == "alt") {
            combination.modifiers |= MOD_ALT;
        } else if (modifier == "shift") {
            combination.modifiers |= MOD_SHIFT;
        } else if (modifier == "super" || modifier == "win") {
            combination.modifiers |= MOD_WIN;
        } else {
            return std::nullopt;
        }
        start = plus + 1;
    }
}

Win32Hotkeys::Win32Hotkeys(std::function<void(const std::string&)> report)
    : report_(std::move(report)) {
    // Settled once here, so that Grab can call report_ without testing it.
    if (!report_) {
        report_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassW(&windowClass);  // fails harmlessly when a second object registers it again
    window_ = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
}

Win32Hotkeys::~Win32Hotkeys() {
    // Comes before the window goes, since hot keys are unregistered by window and id.
    Release();
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
}

int Win32Hotkeys::Grab(const std::vector<Key>& keys) {
    Release();
    if (window_ == nullptr) {
        report_("tavrinth: no keyboard shortcuts: their window could not be made");
        return 0;
    }
    actions_.clear();
    for (const Key& k : keys) {
        const std::optional<Combination> combination = Parse(k.keys);
        if (!combination) {
            report_("tavrinth: \"" + k.keys + "\" names no key; shortcut skipped");
            continue;
        }
        // Taken from the actions stored so far, so a refused key leaves no gap: if the second of
        // three is refused, the first and third get ids 1 and 2, matching actions_[0] and
        // actions_[1].
        const int id = static_cast<int>(actions_.size()) + 1;
        // MOD_NOREPEAT makes a key held down count as one press.
        if (::RegisterHotKey(window_, id, combination->modifiers | MOD_NOREPEAT,
                             combination->key) == 0) {
            report_("tavrinth: " + k.keys + " is taken by another program; shortcut skipped");
            continue;
        }
        actions_.push_back(k.action);
        registered_.push_back(id);
    }
    return static_cast<int>(registered_.size());
}

void Win32Hotkeys::Release() {
    for (int id : registered_) {
        ::UnregisterHotKey(window_, id);
    }
    registered_.clear();
}

void Win32Hotkeys::ProcessEvents() {
    if (window_ == nullptr) {
        return;
    }
    // The presses are taken here rather than in a window procedure, so that an action never
    // runs inside another message's handling.
    std::vector<int> pressed;
    MSG message;
    // The filter removes only this window's hot key messages; everything else stays queued for the
    // message loop.
    while (::PeekMessageW(&message, window_, WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) {
        pressed.push_back(static_cast<int>(message.wParam));
    }
    for (int id : pressed) {
        // Skips an id outside the present list, and an empty action, which would throw when
        // called.
        if (id >= 1 && id <= static_cast<int>(actions_.size()) && actions_[id - 1]) {
            actions_[id - 1]();
        }
    }
}

std::uint32_t Win32Hotkeys::FocusedWindow() {
    const HWND foreground = ::GetForegroundWindow();
    if (foreground == nullptr) {
        return 0;
    }
    // Climbs parents and owners, so a focused dialog is reported as the main window that owns it.
    return win32::HandleOf(::GetAncestor(foreground, GA_ROOTOWNER));
}

}  // namespace tav
