// The window managers the user has been told about (the box that says the pager cannot hide
// windows under them), kept in tavrinth.conf's [window-manager] section as one line:
//
//     warned = compiz, dwm
//
// so that the box comes once per manager, not at every start.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/insight.h"
#include "settings/tavrinthconf.h"

namespace tav {

// The managers of the `warned` line, in the order written, blanks around each name dropped;
// none without the line.
std::vector<std::string> WarnedManagers(const IniSections& conf);

// tavrinth.conf's text with `manager` added to the `warned` line (the line and the section made
// where missing); every other line as it was, in the file's own line ends. A name is written
// with its commas as blanks, so that the list reads back as written.
std::string WithWarnedManager(const std::string& text, const std::string& manager);

// The note kept in the file at `path`: read at the start, and each new manager added to the file
// as it stands then (the user may have edited it meanwhile), saved atomically as the settings
// files are. A note that cannot be saved is kept for this run only.
class ConfToldManagers : public ToldManagers {
  public:
    explicit ConfToldManagers(std::string path);
    bool Told(const std::string& manager) override;
    void NoteTold(const std::string& manager) override;
    // Whether the last note reached the file.
    bool LastNoteSaved() const { return saved_; }

  private:
    std::string path_;
    std::set<std::string> told_;
    bool saved_ = true;
};

}  // namespace tav
