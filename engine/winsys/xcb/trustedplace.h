// What a record on the display may name before it is acted on. Any client can write the root's
// and every window's properties, and a stale record of another session can remain: only places a
// pager of this display could have written are taken, and what is not taken is said once.
#pragma once

#include <set>
#include <string>

#include "engine/winsys/windowsystem.h"

namespace tav {

// Inside the plane of the nine screens with the parking place around them, for a display of
// width x height, and not empty.
bool InsideThePlane(const Rect& r, int width, int height);

// Whether `place` can be the outer rectangle of a window whose outer rectangle reads `outer` and
// whose client area reads `client` now: the same size, or the client's with a frame around it (a
// frame read while the window lies on a desktop not shown may lack its extents).
bool FitsTheWindow(const Rect& place, const Rect& outer, const Rect& client);

// Each reason for ignoring a record once on stderr: a user learns that something was not taken,
// without a line per window or per census.
class Refusals {
  public:
    // "tavrinth: ignored <what> <where>" (without `where` when it is empty).
    void Say(const std::string& what, const char* where = "on the root window");

  private:
    std::set<std::string> said_;
};

}  // namespace tav
