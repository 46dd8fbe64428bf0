// XcbWindowSystem's covered check: whether another window covers the program's own.
#include "engine/winsys/xcb/xcbwindowsystem.h"

#include <algorithm>

namespace tav {

void XcbWindowSystem::SetOwnWindow(WindowHandle window) {
    if (window != own_) {
        own_ = window;
        ownTop_ = 0;
        ++stackingRevision_;
        screens_.SetOwnWindow(window);
    }
}

bool XcbWindowSystem::OwnWindowCovered() {
    ProcessEvents();
    if (own_ == 0 || !Connected()) {
        return false;
    }
    if (coveredAt_ != stackingRevision_) {
        // Noted before asking: whatever changes after the answers comes as an event.
        coveredAt_ = stackingRevision_;
        covered_ = FindOwnWindowCovered();
    }
    return covered_;
}

bool XcbWindowSystem::FindOwnWindowCovered() {
    xcb_connection_t* c = x_.Get();
    const xcb_window_t root = x_.Root();
    auto await = [this](auto replyFn, auto cookie) { return x_.Await(replyFn, cookie); };
    const auto tree = xcb_query_tree(c, root);
    // The own window's top-level: itself without a manager, else the frame that holds it.
    const xcb_window_t top = TopLevelOf(own_);
    ownTop_ = top;
    if (top == 0) {
        xcb_discard_reply(c, tree.sequence);
        return false;  // gone, or not below this root
    }
    const auto children = await(xcb_query_tree_reply, tree);
    if (!children) {
        return false;
    }
    const xcb_window_t* v = xcb_query_tree_children(children.get());
    const int n = xcb_query_tree_children_length(children.get());
    // The root's children run bottom to top.
    const int at = static_cast<int>(std::find(v, v + n, top) - v);

    if (at >= n - 1) {
        return false;  // topmost, or not listed yet (then the next restack says)
    }
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    for (int i = at + 1; i < n; ++i) {
        attributes.push_back(xcb_get_window_attributes(c, v[i]));
    }
    bool covered = false;
    std::vector<xcb_window_t> unmanaged;
    for (std::size_t k = 0; k < attributes.size(); ++k) {
        const auto a = await(xcb_get_window_attributes_reply, attributes[k]);
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE ||
            a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            continue;
        }
        if (!a->override_redirect) {
            covered = true;
        } else {
            unmanaged.push_back(v[static_cast<std::size_t>(at + 1) + k]);
        }
    }
    if (!covered && !unmanaged.empty()) {
        // Menus and tooltips may lie above the pager, but some managers (evilwm) make their
        // frames override-redirect too: a frame holds a client, a child with WM_STATE.
        std::vector<xcb_query_tree_cookie_t> trees;
        trees.reserve(unmanaged.size());
        for (const xcb_window_t w : unmanaged) {
            trees.push_back(xcb_query_tree(c, w));
        }
        const xcb_atom_t wmState = x_.Atoms().wmState;
        std::vector<xcb_get_property_cookie_t> states;
        for (const auto& cookie : trees) {
            const auto kids = await(xcb_query_tree_reply, cookie);
            if (!kids) {
                continue;
            }
            const xcb_window_t* k = xcb_query_tree_children(kids.get());
            for (int j = 0; j < xcb_query_tree_children_length(kids.get()); ++j) {
                states.push_back(xcb_get_property(c, 0, k[j], wmState, wmState, 0, 1));
            }
        }
        for (const auto& cookie : states) {
            const auto state = await(xcb_get_property_reply, cookie);
            covered = covered || (state && state->type != XCB_ATOM_NONE);
        }
    }
    x_.CheckConnection();
    return covered;
}
}  // namespace tav
