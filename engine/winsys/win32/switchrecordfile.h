// The switch record on Windows: what the switch in progress has moved and where each window
// belongs, in a small text file, so that it outlives the program that wrote it. The watcher
// (watcher.h) or the next start puts the windows back when the program died.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/winsys/windowsystem.h"

namespace tav {

// The file: "tavrinth switch record 1", "pid <writer's process id>", then one line per move,
// "<window> <left> <top> <right> <bottom> <0, or 1 for a window that stays>", CR LF after each.
// Written to a new file that is flushed and then renamed over the old one, so a reader sees
// the last whole record or none; an empty list removes the file.
class SwitchRecordFile {
  public:
    explicit SwitchRecordFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }

    // False when the file could not be written (or removed).
    bool Keep(const std::vector<RecordedMove>& moves);

    struct Kept {
        std::uint32_t pid = 0;
        std::vector<RecordedMove> moves;
    };
    // nullopt when there is no record, or the file is no record of this shape.
    std::optional<Kept> Read() const;
    bool Remove();

    // A record holds no more windows than this, so reading a stray file never takes long.
    static constexpr std::size_t kMostWindows = 8192;

  private:
    std::string path_;
};

// Puts the windows of the record at `path` back as going home does, if the record was written
// by process `deadPid` (any writer when 0), and removes it. Returns the number of windows
// recorded, or -1 when there was no record to act on.
int RecoverSwitchRecord(WindowSystem& ws, const std::string& path, std::uint32_t deadPid);

}  // namespace tav
