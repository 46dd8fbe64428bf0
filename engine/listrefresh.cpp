// The list refresh: a census into buffers, then only the lines that differ are written.
#include "engine/listrefresh.h"

#include <algorithm>

#include "engine/census.h"

namespace tav {

void ListRefresh::Refresh() {
    const bool untouched =
        known_ && titles_.Revision() == titlesRevision_ && entries_.Revision() == entriesRevision_;
    // Read before the census: a change during the census makes the next refresh look again.
    const std::optional<std::uint64_t> revision = ws_.CensusRevision();
    if (untouched && revision && revision_ && *revision == *revision_) {
        return;
    }
    freshTitles_.Clear();
    freshEntries_.Clear();
    bool complete = false;
    try {
        TakeCensus(ws_, freshTitles_, freshEntries_);
        complete = true;
    } catch (...) {
        Update(titles_, shownTitles_, freshTitles_, untouched);
        Update(entries_, shownEntries_, freshEntries_, untouched);
        known_ = false;
        throw;
    }
    Update(titles_, shownTitles_, freshTitles_, untouched);
    Update(entries_, shownEntries_, freshEntries_, untouched);
    known_ = complete;
    revision_ = revision;
    titlesRevision_ = titles_.Revision();
    entriesRevision_ = entries_.Revision();
}

void ListRefresh::Update(Lines& list, std::vector<std::string>& shown, const TextList& fresh,
                         bool known) {
    const int n = fresh.Count();
    if (!known) {
        list.Clear();
        for (int i = 0; i < n; ++i) {
            list.Add(fresh.At(i));
        }
    } else {
        // Walk both: equal lines stay; one line more or less (a window that opened, closed or
        // was raised) is one insert or delete instead of rewriting every line after it. The
        // list holds fresh[0, j) followed by shown[i, old).
        const int old = static_cast<int>(shown.size());
        auto was = [&shown](int k) -> const std::string& {
            return shown[static_cast<std::size_t>(k)];
        };
        int i = 0;
        int j = 0;
        while (i < old && j < n) {
            if (was(i) == fresh.At(j)) {
                ++i;
                ++j;
            } else if (j + 1 < n && was(i) == fresh.At(j + 1)) {
                list.Insert(j, fresh.At(j));
                ++j;
            } else if (i + 1 < old && was(i + 1) == fresh.At(j)) {
                list.Delete(j);
                ++i;
            } else {
                list.Put(j, fresh.At(j));
                ++i;
                ++j;
            }
        }
        for (; j < n; ++j) {
            list.Insert(j, fresh.At(j));
        }
        for (; i < old; ++i) {
            list.Delete(j);
        }
    }
    shown.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        shown[static_cast<std::size_t>(i)] = fresh.At(i);
    }
}

}  // namespace tav
