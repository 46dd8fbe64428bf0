// The window list's refresh: the title lines and entries become what a census into emptied
// lists would give now, but a refresh in which nothing changed asks and writes nothing, and
// one in which something changed writes only the lines that differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/lines.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

class ListRefresh {
  public:
    ListRefresh(WindowSystem& ws, Lines& titles, Lines& entries)
        : ws_(ws), titles_(titles), entries_(entries) {}

    // Nothing happens when the window system reports no change since the last refresh and
    // nobody else has written the lists since (their revisions tell). Otherwise a census into
    // buffers of the refresh's own, then each list is brought to it by writing, inserting and
    // deleting only the lines that differ. A list error of the census (a full list) leaves the
    // lists as far as the census got, as a census into them would, and propagates.
    void Refresh();

  private:
    // Makes `list` equal to `fresh`; `shown` is what the refresh left in it last time.
    void Update(Lines& list, std::vector<std::string>& shown, const TextList& fresh, bool known);

    WindowSystem& ws_;
    Lines& titles_;
    Lines& entries_;
    TextList freshTitles_;
    TextList freshEntries_;
    std::vector<std::string> shownTitles_;
    std::vector<std::string> shownEntries_;
    bool known_ = false;  // the lists hold shown*: nobody wrote them since the last refresh
    std::optional<std::uint64_t> revision_;
    std::uint64_t titlesRevision_ = 0;
    std::uint64_t entriesRevision_ = 0;
};

}  // namespace tav
