// The router: a copy of each icon's image, tip and callback, and the moves between the areas.
#include "trayicon/trayrouter.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <memory>

#include "trayicon/icon.h"
#include "trayicon/snitray.h"
#ifdef TAVRINTH_TRAY_X11
#include "trayicon/xembedtray.h"
#endif

namespace tav {

// Forwards each icon request to one of two areas and keeps a copy of what every added icon shows,
// so the icons can be added again in the other area. ShellNotifyIcon updates the copies through
// Keep before it calls the area in use; SetUseSni replays the copies when the choice changes. The
// first area is chosen only if its handler can be called, which is tested on the member because
// the parameter has been moved from.
TrayRouter::TrayRouter(ShellNotifyHandler sni, ShellNotifyHandler xembed, bool useSni)
    : sni_(std::move(sni)), xembed_(std::move(xembed)), useSni_(useSni && sni_) {}

void TrayRouter::Keep(std::int32_t message, const NotifyIconData& data) {
    auto found = std::find_if(kept_.begin(), kept_.end(), [&data](const Kept& k) {
        return k.hWnd == data.hWnd && k.uID == data.uID;
    });
    if (message == NIM_DELETE) {
        if (found != kept_.end()) {
            kept_.erase(found);
        }
        return;
    }
    if (found == kept_.end()) {
        // A change to an icon that was never added makes no copy; the area in use still receives
        // the request.
        if (message != NIM_ADD) {
            return;
        }
        kept_.push_back({data.hWnd, data.uID, 0, {}, {}});
        // The iterator is taken again, as push_back may move the vector's storage.
        found = kept_.end() - 1;
    }
    // The areas keep what a record leaves out; so does the copy.
    if (data.uFlags & NIF_MESSAGE) {
        found->callback = data.uCallbackMessage;
    }
    if (data.uFlags & NIF_ICON) {
        const QImage* image = TIcon::FromHandle(data.hIcon);
        found->image = image != nullptr ? *image : QImage();
    }
    if (data.uFlags & NIF_TIP) {
        found->tip.assign(data.szTip, strnlen(data.szTip, kTipBytes));
    }
}

std::int32_t TrayRouter::ShellNotifyIcon(std::int32_t message, const NotifyIconData& data) {
    // The X11 tray keeps an icon that found no tray and docks it later, so it is kept here too
    // whatever the area answers.
    Keep(message, data);
    const ShellNotifyHandler& area = Current();
    return area ? area(message, data) : 0;
}

void TrayRouter::SetUseSni(bool useSni) {
    useSni = useSni && sni_;
    if (useSni == useSni_) {
        return;
    }
    // Current() reads useSni_, so the flag keeps its old value until every icon has moved.
    const ShellNotifyHandler& from = Current();
    const ShellNotifyHandler& to = useSni ? sni_ : xembed_;
    for (const Kept& kept : kept_) {
        NotifyIconData data;
        data.cbSize = sizeof(NotifyIconData);
        data.hWnd = kept.hWnd;
        data.uID = kept.uID;
        if (from) {
            from(NIM_DELETE, data);
        }
        // A handle for the copy's image, alive while the area takes its own copy.
        TIcon image(kept.image);
        data.uFlags = NIF_MESSAGE;
        data.uCallbackMessage = kept.callback;
        if (!image.Empty()) {
            // An icon without image is added without NIF_ICON, so the record never carries a
            // handle of an empty icon.
            data.uFlags |= NIF_ICON;
            data.hIcon = image.Handle();
        }
        if (!kept.tip.empty()) {
            data.uFlags |= NIF_TIP;
            std::memcpy(data.szTip, kept.tip.data(), kept.tip.size());
        }
        if (to) {
            to(NIM_ADD, data);
        }
    }
    useSni_ = useSni;
}

TrayRouter* ProgramTrayRouter() {
    static std::unique_ptr<TrayRouter> router;
    // A call before the application object exists returns nullptr and leaves the router unmade, so
    // a later call can still make it.
    if (router == nullptr && QCoreApplication::instance() != nullptr) {
        ShellNotifyHandler xembed;
#ifdef TAVRINTH_TRAY_X11
        xembed = [](std::int32_t message, const NotifyIconData& data) -> std::int32_t {
            XEmbedTray* tray = NotificationArea();
            return tray != nullptr ? tray->ShellNotifyIcon(message, data) : 0;
        };
#endif
        SniTray* sni = SniArea();
        ShellNotifyHandler sniHandler;
        if (sni != nullptr) {
            // SniArea() is asked again on each request instead of capturing the pointer, so a
            // missing area gives 0.
            sniHandler = [](std::int32_t message, const NotifyIconData& data) -> std::int32_t {
                SniTray* area = SniArea();
                return area != nullptr ? area->ShellNotifyIcon(message, data) : 0;
            };
        }
        router = std::make_unique<TrayRouter>(sniHandler, xembed,
                                              sni != nullptr && sni->WatcherPresent());
        if (sni != nullptr) {
            // The callback uses the static router, so it is set only after the router has been
            // assigned.
            sni->SetWatcherChanged([](bool present) { router->SetUseSni(present); });
        }
    }
    return router.get();
}

}  // namespace tav
