// Reading /proc/<pid>/stat, /proc/<pid>/task/*/schedstat and /proc/<pid>/status.
#include "bench/procstat.h"

#include <dirent.h>

#include <fstream>
#include <sstream>

namespace tav::bench {

namespace {

// Matches the key with its colon at the start of a line, so no longer key can pass for it.
// std::stol skips the blanks and stops at the unit: "VmRSS:  5120 kB" gives 5120. A file that
// cannot be opened and a status without that line both give -1.
long StatusKb(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return -1;
}

}  // namespace

ProcStat ReadProcStat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    // pid (name) state ppid ...; the name may hold blanks and parentheses.
    const auto open = text.find('(');
    // The last parenthesis ends the name: "7 (a) b) S 1" gives the name "a) b" and leaves " S 1"
    // to parse.
    const auto close = text.rfind(')');
    ProcStat s;
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return s;
    }
    s.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    long parent = -1;
    // Only a parsed state and parent make the result valid; the name may be set without it.
    if (rest >> state >> parent) {
        s.parent = static_cast<pid_t>(parent);
        s.valid = true;
    }
    return s;
}

std::int64_t CpuNs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return -1;
    }
    std::int64_t total = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
        std::int64_t ns = 0;
        // A thread that ends between the listing and this read adds nothing and does not spoil the
        // sum.
        if (in >> ns) {
            total += ns;
        }
    }
    closedir(dir);
    return total;
}

long RssKb(pid_t pid) {
    return StatusKb(pid, "VmRSS");
}
long PeakRssKb(pid_t pid) {
    return StatusKb(pid, "VmHWM");
}

}  // namespace tav::bench
