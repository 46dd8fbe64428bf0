// The plain word where the window manager keeps windows of other screens in sight.
#include "engine/insight.h"

#include <exception>
#include <utility>

#include "engine/census.h"
#include "engine/entry.h"
#include "engine/lines.h"

namespace tav {

namespace {

std::string Who(const std::string& managerName) {
    return managerName.empty() ? std::string("the window manager")
                               : "the window manager \"" + managerName + "\"";
}

// The hiding methods other than the one in effect, as the user writes them.
std::string OtherMethods(HideMethod method) {
    const std::pair<HideMethod, const char*> all[] = {{HideMethod::Auto, "auto"},
                                                      {HideMethod::Move, "move"},
                                                      {HideMethod::Desktop, "desktop"},
                                                      {HideMethod::Desktops, "desktops"}};
    std::vector<const char*> others;
    for (const auto& [m, word] : all) {
        if (m != method) {
            others.push_back(word);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (i > 0) {
            text += i + 1 == others.size() ? " or " : ", ";
        }
        text += others[i];
    }
    return text;
}

std::string Setting(const InSightAdvice& advice) {
    return "hide = " + OtherMethods(advice.method) + " in the [window-manager] section of " +
           advice.confPath;
}

bool OnDisplay(const Rect& r, int width, int height) {
    return r.left < width && r.right > 0 && r.top < height && r.bottom > 0 && !IsEmptyRect(r);
}

}  // namespace

std::string ToldName(const std::string& managerName) {
    return managerName.empty() ? std::string("(unnamed)") : managerName;
}

std::string InSightLine(const std::string& managerName, int windows, const InSightAdvice& advice) {
    return "tavrinth: " + Who(managerName) + " keeps windows of other screens on the display (" +
           std::to_string(windows) + (windows == 1 ? " window" : " windows") +
           " after the last switch), so the pager cannot hide them under it; try " +
           Setting(advice) + ", or another window manager";
}

std::string InSightBoxText(const std::string& managerName, const InSightAdvice& advice) {
    std::string who = Who(managerName);
    who[0] = 'T';
    return who +
           " keeps the windows of other screens on the display, so switching screens cannot "
           "hide them under it.\n\nYou can try another way of hiding them, " +
           Setting(advice) +
           ", or use another window manager (one that lets windows leave the display, or "
           "offers desktops).\n\nThis message is not shown again for this window manager.";
}

InSightWatch::InSightWatch(WindowSystem& ws, MessageBoxes& boxes, ToldManagers& told,
                           LineWriter writeLine, InSightAdvice advice)
    : ws_(ws),
      boxes_(boxes),
      told_(told),
      writeLine_(std::move(writeLine)),
      advice_(std::move(advice)) {}

int InSightWatch::Look() {
    if (away_.empty()) {
        return 0;
    }
    const std::set<WindowHandle> away(away_.begin(), away_.end());
    // Looked at once: the box below runs the event loop, where another look may come.
    away_.clear();
    TextList titles;
    TextList entries;
    TakeCensus(ws_, titles, entries);
    const int width = ws_.DisplayWidth();
    const int height = ws_.DisplayHeight();
    int found = 0;
    for (int i = 0; i < entries.Count(); ++i) {
        try {
            const WindowEntry e = ReadEntry(entries.Get(i));
            if (away.count(e.handle) != 0 && OnDisplay(e.rect, width, height)) {
                ++found;
            }
        } catch (const std::exception&) {
            // A line of our own census that cannot be read counts as no window.
        }
    }
    if (found == 0) {
        return 0;
    }
    const std::string manager = ws_.WindowManagerName();
    const std::string name = ToldName(manager);
    if (saidUnder_.insert(name).second) {
        writeLine_(InSightLine(manager, found, advice_));
    }
    if (!told_.Told(name)) {
        // Noted before the box is up: a user who has seen it is not asked again, whatever ends
        // the program meanwhile.
        told_.NoteTold(name);
        boxes_.ShowMessage(InSightBoxText(manager, advice_));
    }
    return found;
}

}  // namespace tav
