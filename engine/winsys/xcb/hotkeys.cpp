// Root-window key grabs: key texts to keysyms (xkbcommon's names) to keycodes (xcb-keysyms),
// four grabs per key for the lock modifiers, and BadAccess for keys another client holds.
#include "engine/winsys/xcb/hotkeys.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/winsys/xcb/xcbconnection.h"
#include "engine/winsys/xcb/xcbreply.h"

namespace tav {

namespace {

// The state of a key press also carries the lock and mouse button bits, and masking with these
// four removes them before ProcessEvents compares. ParseKey sets no bits but these. With Num Lock
// on Mod2, Ctrl+Alt arrives as 4 + 8 + 16 = 28, and the mask leaves 12, the value stored with the
// grab.
constexpr std::uint16_t kUsedModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr std::uint8_t kBadAccess = 10;

// The focused window may close while it is looked up; no answer is then the answer.
void IgnoreError(const xcb_generic_error_t*) {}

struct ParsedKey {
    std::uint16_t modifiers = 0;
    xkb_keysym_t keysym = XKB_KEY_NoSymbol;
};

std::string Lower(std::string s) {
    // Taken as unsigned char because std::tolower is undefined for negative values, which bytes
    // beyond ASCII can be in a plain char.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t");
    const auto end = s.find_last_not_of(" \t");
    // A text of blanks only has no first character to keep; without this case substr would get
    // npos as its start and throw.
    return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
}

// "Ctrl+Alt+Shift+1": modifiers, then one key name; nothing for a text that names no key.
std::optional<ParsedKey> ParseKey(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t plus; (plus = text.find('+', start)) != std::string::npos; start = plus + 1) {
        parts.push_back(Trim(text.substr(start, plus - start)));
    }
    parts.push_back(Trim(text.substr(start)));
    // "Ctrl++" is Ctrl and the plus key.
    if (parts.size() >= 3 && parts.back().empty() && parts[parts.size() - 2].empty()) {
        // The split makes "Ctrl", "" and "" of "Ctrl++"; the two empty parts become the one name
        // "plus", which xkbcommon knows.
        parts.pop_back();
        parts.back() = "plus";
    }
    ParsedKey key;
    // Each part but the last must be a modifier, and one unknown word rejects the whole text. A
    // lone "F5" skips the loop and gets no modifiers.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string m = Lower(parts[i]);
        if (m == "ctrl" || m == "control") {
            key.modifiers |= XCB_MOD_MASK_CONTROL;
        } else if (m == "alt" || m == "mod1") {
            key.modifiers |= XCB_MOD_MASK_1;
        } else if (m == "shift") {
            key.modifiers |= XCB_MOD_MASK_SHIFT;
        } else if (m == "super" || m == "win" || m == "mod4") {
            key.modifiers |= XCB_MOD_MASK_4;
        } else {
            return std::nullopt;
        }
    }
    const std::string& name = parts.back();
    if (name.empty()) {
        return std::nullopt;
    }
    // The exact spelling goes first because keysym names differ by case ("a" and "A" are two
    // keysyms); only when it fails is "escape" accepted for "Escape".
    key.keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (key.keysym == XKB_KEY_NoSymbol) {
        key.keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    }
    if (key.keysym == XKB_KEY_NoSymbol) {
        return std::nullopt;
    }
    return key;
}

}  // namespace

// The connection, root and symbols are set together once connecting has worked. A null connection
// therefore means that none of them may be used, and the methods test it first.
struct Hotkeys::State {
    struct Grabbed {
        xcb_keycode_t keycode = 0;
        std::uint16_t modifiers = 0;
        std::function<void()> action;
    };

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t* symbols = nullptr;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    std::function<void(const std::string&)> report;
    std::vector<Grabbed> grabbed;

    // The modifier bits of Num Lock (found in the modifier map) and Caps Lock.
    std::vector<std::uint16_t> LockCombinations() {
        // Stays 0 when no modifier carries Num Lock or a lookup fails; the list then has two
        // entries instead of four.
        std::uint16_t numLock = 0;
        const auto map = AwaitReply(connection, xcb_get_modifier_mapping_reply,
                                    xcb_get_modifier_mapping(connection), IgnoreError);
        Reply<xcb_keycode_t> numCodes(xcb_key_symbols_get_keycode(symbols, XKB_KEY_Num_Lock));
        if (map && numCodes) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
            const int perModifier = map->keycodes_per_modifier;
            for (int modifier = 0; modifier < 8 && numLock == 0; ++modifier) {
                for (int i = 0; i < perModifier; ++i) {
                    // The map is eight rows of perModifier keycodes, one row per modifier bit,
                    // with 0 in unused slots. A Num Lock code found in row 4 gives 1 << 4 = 16,
                    // which is Mod2.
                    const xcb_keycode_t code = codes[modifier * perModifier + i];
                    for (const xcb_keycode_t* n = numCodes.get(); code != 0 && *n != 0; ++n) {
                        if (*n == code) {
                            numLock = static_cast<std::uint16_t>(1u << modifier);
                        }
                    }
                }
            }
        }
        // A grab matches the exact modifier state, so a key grabbed without these extra bits would
        // go dead while a lock is on. With Num Lock on Mod2 the list is 0, 2, 16 and 18.
        std::vector<std::uint16_t> combos{0, XCB_MOD_MASK_LOCK};
        if (numLock != 0) {
            combos.push_back(numLock);
            combos.push_back(static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK));
        }
        return combos;
    }

    // Only queues the requests; the caller flushes. Combinations this client does not hold are
    // ignored by the server, so it also serves after a partly failed grab.
    void Ungrab(xcb_keycode_t keycode, std::uint16_t modifiers,
                const std::vector<std::uint16_t>& combos) {
        for (std::uint16_t lock : combos) {
            xcb_ungrab_key(connection, keycode, root, static_cast<std::uint16_t>(modifiers | lock));
        }
    }
};

Hotkeys::Hotkeys(const XcbConnection& program, std::function<void(const std::string&)> report)
    : state_(std::make_unique<State>()) {
    state_->report = report ? std::move(report) : [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(
        program.DisplayName().empty() ? nullptr : program.DisplayName().c_str(), &screenNumber);
    // xcb_connect returns an object even on failure, and that one has to be disconnected too.
    // State's connection then stays null, which turns the other methods into no-ops.
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return;
    }
    state_->connection = c;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display name selects: ":0.1" gives screenNumber 1 and one step.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    state_->root = screens.data->root;
    state_->symbols = xcb_key_symbols_alloc(c);
    // Atoms belong to the server, not to a connection, so the number read on the program's
    // connection is valid on this one.
    state_->activeWindow = program.Atoms().activeWindow;
}

Hotkeys::~Hotkeys() {
    if (state_->connection == nullptr) {
        return;
    }
    // Release comes before the two calls below, since it looks up Num Lock in the symbols and
    // sends its requests over the connection.
    Release();
    xcb_key_symbols_free(state_->symbols);
    xcb_disconnect(state_->connection);
}

bool Hotkeys::Connected() const {
    return state_->connection != nullptr && xcb_connection_has_error(state_->connection) == 0;
}

int Hotkeys::Fd() const {
    return state_->connection != nullptr ? xcb_get_file_descriptor(state_->connection) : -1;
}

int Hotkeys::Grab(const std::vector<Key>& keys) {
    Release();
    if (!Connected()) {
        return 0;
    }
    State& s = *state_;
    // Worked out once for the whole batch, as it costs a round trip to the server.
    const std::vector<std::uint16_t> combos = s.LockCombinations();
    for (const Key& key : keys) {
        const std::optional<ParsedKey> parsed = ParseKey(key.keys);
        Reply<xcb_keycode_t> codes(parsed ? xcb_key_symbols_get_keycode(s.symbols, parsed->keysym)
                                          : nullptr);
        // No keycode on the current layout produces the keysym, or the text did not parse; both
        // end in the same message.
        if (!codes || codes.get()[0] == XCB_NO_SYMBOL) {
            s.report("tavrinth: \"" + key.keys + "\" names no key on this keyboard; skipped");
            continue;
        }
        const xcb_keycode_t keycode = codes.get()[0];
        // All combinations are requested before the first answer is checked, so that the waiting
        // is not repeated for each one.
        std::vector<xcb_void_cookie_t> cookies;
        cookies.reserve(combos.size());
        for (std::uint16_t lock : combos) {
            cookies.push_back(xcb_grab_key_checked(
                s.connection, 1, s.root, static_cast<std::uint16_t>(parsed->modifiers | lock),
                keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        bool taken = false;
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(s.connection, cookie)) {
                // The loop goes on after a refusal, so that each cookie's error is fetched and
                // freed.
                taken = taken || error->error_code == kBadAccess;
                std::free(error);
            }
        }
        if (taken) {
            // Another client may hold just one of the combinations while the rest were granted.
            // Those are given back, so a key works under all lock states or is not kept at all.
            s.Ungrab(keycode, parsed->modifiers, combos);
            s.report("tavrinth: " + key.keys + " is held by another program; skipped");
            continue;
        }
        s.grabbed.push_back({keycode, parsed->modifiers, key.action});
    }
    xcb_flush(s.connection);
    return static_cast<int>(s.grabbed.size());
}

void Hotkeys::Release() {
    State& s = *state_;
    // With nothing grabbed it returns before the round trip for the lock combinations, as on the
    // first call of Grab.
    if (s.connection == nullptr || s.grabbed.empty()) {
        s.grabbed.clear();
        return;
    }
    const std::vector<std::uint16_t> combos = s.LockCombinations();
    for (const State::Grabbed& g : s.grabbed) {
        s.Ungrab(g.keycode, g.modifiers, combos);
    }
    s.grabbed.clear();
    // The ungrabs only sit in the output buffer until here; other programs could not take the keys
    // before they are sent.
    xcb_flush(s.connection);
}

void Hotkeys::ProcessEvents() {
    State& s = *state_;
    if (s.connection == nullptr) {
        return;
    }
    // Actions may run the event loop (a switch does), and with it this function again: take the
    // presses first, then act.
    std::vector<std::function<void()>> actions;
    while (xcb_generic_event_t* event = xcb_poll_for_event(s.connection)) {
        // The top bit marks events sent by another client with SendEvent; without it the type
        // compares equal to the plain constants.
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            for (const State::Grabbed& g : s.grabbed) {
                if (g.keycode == press->detail && (press->state & kUsedModifiers) == g.modifiers) {
                    // The action is copied, so one that calls Grab or Release can replace the
                    // grabbed list while the loop below still runs.
                    actions.push_back(g.action);
                }
            }
        } else if (type == XCB_MAPPING_NOTIFY) {
            auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            // Keeps the symbol table in step with the keyboard layout, so later lookups of keysyms
            // and of Num Lock find the current keycodes.
            xcb_refresh_keyboard_mapping(s.symbols, mapping);
        }
        std::free(event);
    }
    for (const auto& action : actions) {
        // A Key may come without an action, and calling an empty std::function throws.
        if (action) {
            action();
        }
    }
}

std::uint32_t Hotkeys::FocusedWindow() {
    State& s = *state_;
    if (!Connected()) {
        return 0;
    }
    xcb_connection_t* c = s.connection;
    if (s.activeWindow != XCB_ATOM_NONE) {
        const auto active = AwaitReply(
            c, xcb_get_property_reply,
            xcb_get_property(c, 0, s.root, s.activeWindow, XCB_ATOM_WINDOW, 0, 1), IgnoreError);
        if (active && active->format == 32 && xcb_get_property_value_length(active.get()) == 4) {
            const auto window =
                *static_cast<const xcb_window_t*>(xcb_get_property_value(active.get()));
            // A manager writes 0 when no window is active; the input focus is then asked instead.
            if (window != 0) {
                return window;
            }
        }
    }
    const auto focus =
        AwaitReply(c, xcb_get_input_focus_reply, xcb_get_input_focus(c), IgnoreError);
    // None, PointerRoot and the root itself name no particular window, so there is nothing to
    // climb from.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == s.root) {
        return 0;
    }
    // Up to the root's child: the window the census names without a window manager.
    xcb_window_t window = focus->focus;
    // The focus is often on an inner window. With focus on C inside B inside A, a child of the
    // root, the climb goes C, B, A and returns A, with one round trip per level.
    while (true) {
        const auto tree =
            AwaitReply(c, xcb_query_tree_reply, xcb_query_tree(c, window), IgnoreError);
        // A window that closed during the climb gives no reply, and the answer is 0 rather than a
        // stale id.
        if (!tree) {
            return 0;
        }
        if (tree->parent == s.root || tree->parent == XCB_NONE) {
            return window;
        }
        window = tree->parent;
    }
}

}  // namespace tav
