// vlm render runs in a program of its own, vlm-render beside vlm: it needs
// the window libraries, which enciphering and deciphering should not carry.
#include "cli/commands.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int runRender(int argc, char** argv)
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "vlm render: cannot find where vlm is: %s\n", std::strerror(errno));
        return 1;
    }
    std::string path(self, size_t(n));
    path = path.substr(0, path.rfind('/') + 1) + "vlm-render";
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    ::execv(path.c_str(), args.data());
    std::fprintf(stderr, "vlm render: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
}
