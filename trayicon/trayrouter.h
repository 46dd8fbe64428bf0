// Where the program's icons go: StatusNotifierItems while the session bus has a watcher, the
// X11 system tray otherwise; when the watcher comes or goes, every icon moves across.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "trayicon/notifyicondata.h"

namespace tav {

// One notification area as the router uses it; either may be missing (nullptr handler).
using ShellNotifyHandler =
    std::function<std::int32_t(std::int32_t message, const NotifyIconData& data)>;

class TrayRouter {
  public:
    TrayRouter(ShellNotifyHandler sni, ShellNotifyHandler xembed, bool useSni);

    std::int32_t ShellNotifyIcon(std::int32_t message, const NotifyIconData& data);
    // The watcher came (true) or went: every icon is taken from one area and added to the other
    // with all that it shows.
    void SetUseSni(bool useSni);
    bool UsingSni() const { return useSni_; }

  private:
    // What an icon shows, kept so that it can be added anew elsewhere.
    struct Kept {
        std::uint32_t hWnd = 0;
        std::uint32_t uID = 0;
        std::uint32_t callback = 0;
        QImage image;
        std::string tip;
    };
    const ShellNotifyHandler& Current() const { return useSni_ ? sni_ : xembed_; }
    void Keep(std::int32_t message, const NotifyIconData& data);

    ShellNotifyHandler sni_;
    ShellNotifyHandler xembed_;
    bool useSni_;
    std::vector<Kept> kept_;
};

// The program's router over SniArea() and NotificationArea(), made on first use while the
// application object lives; nullptr without one.
TrayRouter* ProgramTrayRouter();

}  // namespace tav
