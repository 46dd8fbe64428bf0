// What /proc tells of a process: its name and parent, the processor time of all its threads
// and its resident memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tav::bench {

struct ProcStat {
    bool valid = false;
    std::string name;  // the command name, as in /proc/<pid>/stat
    pid_t parent = -1;
};

ProcStat ReadProcStat(pid_t pid);

// Processor time of every thread of pid so far, in nanoseconds (from the scheduler's own
// accounting, finer than the 10 ms ticks of /proc/<pid>/stat); -1 when pid is gone.
std::int64_t CpuNs(pid_t pid);

// VmRSS and VmHWM (the peak) in kB; -1 when pid is gone.
long RssKb(pid_t pid);
long PeakRssKb(pid_t pid);

}  // namespace tav::bench
