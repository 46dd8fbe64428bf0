// The plain word where the window manager keeps windows of other screens on the display whatever
// the pager does (a tiling manager, or one that puts a window moved off the display back on it):
// after a switch, a census that still finds one of the windows the switch left on another screen
// on the display leads to one line on stderr per run and, since a user who starts the pager from
// a menu never sees stderr, to one message box the first time under each manager.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/boxes.h"
#include "engine/winsys/hidemethod.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

// The managers the user has been told about already, kept where they outlive the program.
class ToldManagers {
  public:
    virtual ~ToldManagers() = default;
    virtual bool Told(const std::string& manager) = 0;
    // Notes the manager; where the note cannot be kept the box comes again at the next start.
    virtual void NoteTold(const std::string& manager) = 0;
};

// How the user is told, for the texts: the hiding method in effect and the file that sets it.
struct InSightAdvice {
    HideMethod method = HideMethod::Auto;
    std::string confPath;  // tavrinth.conf as the user finds it
};

// The name a manager is noted under: its own, or "(unnamed)" for one that publishes none.
std::string ToldName(const std::string& managerName);
// The stderr line (without its line end) and the box's text for `windows` windows of other
// screens found on the display under `managerName` ("" where it publishes none).
std::string InSightLine(const std::string& managerName, int windows, const InSightAdvice& advice);
std::string InSightBoxText(const std::string& managerName, const InSightAdvice& advice);

class InSightWatch {
  public:
    using LineWriter = std::function<void(const std::string& line)>;
    // Counts through ws, shows the box through boxes, writes each line through writeLine.
    InSightWatch(WindowSystem& ws, MessageBoxes& boxes, ToldManagers& told, LineWriter writeLine,
                 InSightAdvice advice);

    // A switch starts or the pager closes: the windows of the last switch are no longer where
    // it left them.
    void Forget() { away_.clear(); }
    // The windows a switch has just left on screens other than the one shown.
    void AfterSwitch(std::vector<WindowHandle> away) { away_ = std::move(away); }
    // Whether a look is due: the last switch left windows on other screens.
    bool Pending() const { return !away_.empty(); }
    // The look, a while after the switch (a manager may take a moment to carry moves out): a
    // census now, and the word where it finds windows of `away` on the display. Each switch is
    // looked at once. Returns how many it found.
    int Look();

    // How long after a switch the look is taken, in milliseconds: long enough for a manager
    // that hides a window late (kwin_x11 has let a window of another screen show for 0.8 s
    // after the first switch) not to be taken for one that never hides it.
    static constexpr int kLookDelayMs = 2500;

  private:
    WindowSystem& ws_;
    MessageBoxes& boxes_;
    ToldManagers& told_;
    LineWriter writeLine_;
    InSightAdvice advice_;
    std::vector<WindowHandle> away_;
    std::set<std::string> saidUnder_;  // managers the line has named in this run
};

}  // namespace tav
