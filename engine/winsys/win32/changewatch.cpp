#include "engine/winsys/win32/changewatch.h"

#include <algorithm>

namespace tav {

namespace {

// The watches of this thread (the UI thread: there is no other); a hook's callback finds its
// watch here.
std::vector<std::pair<HWINEVENTHOOK, ChangeWatch*>>& Watches() {
    static std::vector<std::pair<HWINEVENTHOOK, ChangeWatch*>> watches;
    return watches;
}

bool CountsForCensus(DWORD event) {
    switch (event) {
        case EVENT_OBJECT_CREATE:
        case EVENT_OBJECT_DESTROY:
        case EVENT_OBJECT_SHOW:
        case EVENT_OBJECT_HIDE:
        case EVENT_OBJECT_REORDER:
        case EVENT_OBJECT_LOCATIONCHANGE:
        case EVENT_OBJECT_NAMECHANGE:
        case EVENT_SYSTEM_MINIMIZESTART:
        case EVENT_SYSTEM_MINIMIZEEND:
        case EVENT_SYSTEM_FOREGROUND:
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace {

// Wine reports the window events of a process only to that process: another program's windows
// would never move the revision, and a census that trusts it would go stale.
bool EventsOfOtherProcessesArrive() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
}

}  // namespace

ChangeWatch::ChangeWatch() {
    if (!EventsOfOtherProcessesArrive()) {
        return;
    }
    const struct {
        DWORD first;
        DWORD last;
    } ranges[] = {
        {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND},
        {EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND},
        {EVENT_OBJECT_CREATE, EVENT_OBJECT_NAMECHANGE},
    };
    for (const auto& range : ranges) {
        const HWINEVENTHOOK hook = ::SetWinEventHook(
            range.first, range.last, nullptr, &ChangeWatch::OnEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
        if (hook == nullptr) {
            continue;
        }
        hooks_.push_back(hook);
        Watches().emplace_back(hook, this);
    }
    if (hooks_.size() != std::size(ranges)) {
        for (HWINEVENTHOOK hook : hooks_) {
            ::UnhookWinEvent(hook);
        }
        std::erase_if(Watches(), [this](const auto& w) { return w.second == this; });
        hooks_.clear();
    }
    width_ = ::GetSystemMetrics(SM_CXSCREEN);
    height_ = ::GetSystemMetrics(SM_CYSCREEN);
}

ChangeWatch::~ChangeWatch() {
    for (HWINEVENTHOOK hook : hooks_) {
        ::UnhookWinEvent(hook);
    }
    std::erase_if(Watches(), [this](const auto& w) { return w.second == this; });
}

std::optional<std::uint64_t> ChangeWatch::Revision() {
    if (hooks_.empty()) {
        return std::nullopt;
    }
    // Out-of-context events are delivered while the thread looks at its queue; looking without
    // removing leaves every posted message to the program's own loop.
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        ++revision_;
    }
    return revision_;
}

void CALLBACK ChangeWatch::OnEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                   LONG child, DWORD /*thread*/, DWORD /*time*/) {
    if (!CountsForCensus(event) || object != OBJID_WINDOW || child != CHILDID_SELF ||
        window == nullptr) {
        return;
    }
    // Only top-level windows; one that has gone can no longer tell, so it counts.
    if (::IsWindow(window) && ::GetAncestor(window, GA_PARENT) != ::GetDesktopWindow()) {
        return;
    }
    for (const auto& [h, watch] : Watches()) {
        if (h == hook) {
            ++watch->revision_;
            return;
        }
    }
}

}  // namespace tav
