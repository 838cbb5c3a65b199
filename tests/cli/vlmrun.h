#pragma once

#include <string>
#include <vector>

#include <sys/resource.h>

// Runs the vlm program as a script would: in its own session (so it has no
// controlling terminal to prompt at), standard input from /dev/null.
namespace vlmrun {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

struct Options {
    std::string workingFolder;
    // RLIMIT_FSIZE for the child, with SIGXFSZ ignored: a full disk.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // NAME=VALUE settings added to the child's environment.
    std::vector<std::string> environment;
    // When not zero, the child is killed (SIGKILL) this many microseconds
    // after it started, unless it has ended by then.
    long killAfterMicroseconds = 0;
};

Result run(const std::vector<std::string>& args, const Options& options = {});

// The path of the vlm program under test.
const char* program();

} // namespace vlmrun
