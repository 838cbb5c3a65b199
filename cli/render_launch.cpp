// vlm render and vlm print run in programs of their own beside vlm: they
// need the window libraries, which enciphering and deciphering should not
// carry.
#include "cli/commands.h"
#include "cli/vlmtexts.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An installed vlm finds its helpers in the helper folder, off the PATH; one
// run from the build folder finds them beside itself.
std::string companionPath(const std::string& folder, const char* program)
{
    const std::string installed = folder + VELMORA_HELPER_FROM_BIN + "/" + program;
    if (::access(installed.c_str(), X_OK) == 0) {
        return installed;
    }
    return folder + program;
}

int runCompanion(const char* label, const char* program, int argc, char** argv)
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "%s: ", label);
        std::fprintf(stderr, vlmText(VlmText::CannotFindSelf), std::strerror(errno));
        std::fputc('\n', stderr);
        return 1;
    }
    std::string folder(self, size_t(n));
    folder = folder.substr(0, folder.rfind('/') + 1);
    const std::string path = companionPath(folder, program);
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    ::execv(path.c_str(), args.data());
    std::fprintf(stderr, "%s: ", label);
    std::fprintf(stderr, vlmText(VlmText::CannotStart), path.c_str(), std::strerror(errno));
    std::fputc('\n', stderr);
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
