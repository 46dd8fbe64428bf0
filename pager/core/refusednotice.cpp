/*
 * Builds one message naming the windows that could not be moved and shows it at most once per
 * notice object, falling back to the handle for windows without a title.
 */
#include "pager/core/refusednotice.h"

#include <cstdio>

namespace tav {

std::string RefusedWindowsMessage(const std::vector<std::string>& titles) {
    std::string text = titles.size() == 1
                           ? "This window belongs to a program that runs as administrator:"
                           : "These windows belong to programs that run as administrator:";
    for (const std::string& title : titles) {
        text += "\r\n    " + title;
    }
    text += titles.size() == 1 ? "\r\nTavrinth may not move it, so it stays where it is on every "
                                 "screen."
                               : "\r\nTavrinth may not move them, so they stay where they are on "
                                 "every screen.";
    text += "\r\nRun Tavrinth as administrator to page such windows too.";
    return text;
}

bool RefusedNotice::Tell(WindowSystem& ws, const std::vector<WindowHandle>& refused) {
    if (told_ || refused.empty()) {
        return false;
    }
    // Set before the box opens, so a call made meanwhile returns false; an empty list returned
    // earlier and leaves the notice unspent.
    told_ = true;
    std::vector<std::string> titles;
    for (const WindowHandle window : refused) {
        std::string title;
        if (ws.GetWindowText(window, title, 256) <= 0 || title.empty()) {
            char handle[32];
            // At most 17 + 8 + 1 characters and the terminator, 27 of 32 bytes; handle 0x1A2B
            // gives "(untitled window 00001A2B)".
            std::snprintf(handle, sizeof handle, "(untitled window %08X)",
                          static_cast<unsigned>(window));
            title = handle;
        }
        titles.push_back(title);
    }
    boxes_.ShowMessage(RefusedWindowsMessage(titles));
    return true;
}

}  // namespace tav
