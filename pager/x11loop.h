// The program's Qt event loop and the X11 window system: the one place they are joined.
#pragma once

#include <string>

class QObject;

namespace tav {

class XcbWindowSystem;
struct DecodedImage;

// Makes the running application's event loop serve the window system: its events are handled
// when its connection turns readable and each time the loop is about to wait (a call waiting
// for a reply may have read them into the connection's queue, leaving the socket quiet), which
// also sends the moves a switch has queued. For as long as the window system asks after a batch
// of moves (XcbWindowSystem::ReadLaterFor) the loop does not wake for the connection but reads
// it when it is about to wait and when that time is up. The wiring lives as long as `context`.
void WireEventLoop(XcbWindowSystem& ws, QObject* context);

// Qt's image readers as the window system's image decoder. The path is the file name's bytes as
// the settings file holds them, decoded as the system does (not as UTF-8), so any file name the
// system allows can be read.
bool ReadImageFile(const std::string& path, DecodedImage& image);

}  // namespace tav
