// vlm render and vlm print run in programs of their own beside vlm: they
// need the window libraries, which enciphering and deciphering should not
// carry.
#include "cli/commands.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int runCompanion(const char* label, const char* program, int argc, char** argv)
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "%s: cannot find where vlm is: %s\n", label, std::strerror(errno));
        return 1;
    }
    std::string path(self, size_t(n));
    path = path.substr(0, path.rfind('/') + 1) + program;
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    ::execv(path.c_str(), args.data());
    std::fprintf(stderr, "%s: cannot start %s: %s\n", label, path.c_str(), std::strerror(errno));
    return 1;
}

} // namespace

int runRender(int argc, char** argv)
{
    return runCompanion("vlm render", "vlm-render", argc, argv);
}

int runPrint(int argc, char** argv)
{
    return runCompanion("vlm print", "vlm-print", argc, argv);
}
