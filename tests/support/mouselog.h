// Records a tray icon's mouse messages as "down L 600,470" lines, the form the tray tests compare.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "trayicon/trayicon.h"

namespace tav::test {

inline void RecordMouseMessages(TTrayIcon& tray, std::vector<std::string>& log) {
    auto record = [&log](const char* what) {
        return [&log, what](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
            std::ostringstream line;
            line << what << ' '
                 << (button == Qt::LeftButton    ? "L"
                     : button == Qt::RightButton ? "R"
                                                 : "M")
                 << ' ' << x << ',' << y;
            log.push_back(line.str());
        };
    };
    tray.SetOnMouseDown(record("down"));
    tray.SetOnMouseUp(record("up"));
    tray.SetOnClick(record("click"));
    tray.SetOnDblClick(record("dbl"));
}

}  // namespace tav::test
