#pragma once

#include <string>
#include <vector>

// A program run as a separate process, as a script would run it, measured
// from outside: wall time, its own peak resident memory and CPU time.
struct ChildRun {
    bool ok = false;          // started and exited with status 0
    double seconds = 0;       // wall time from start to exit
    double cpuSeconds = 0;    // user and system time of the child
    long peakKiB = 0;         // the child's own high-water mark (VmHWM)
};

// Runs argv[0] with the rest as its arguments and this process's
// environment, with standard input and output as they are.
ChildRun runChild(const std::vector<std::string>& argv);
