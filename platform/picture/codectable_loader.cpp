// The program's way to the decoders: its module, loaded on first use from
// beside the program (a build tree) or from the installed helpers' folder.
#include "platform/picture/codectable.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>

namespace {

std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return {};
    }
    const std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

const CodecTable* load()
{
    const std::string folder = programFolder();
    if (folder.empty()) {
        return nullptr;
    }
    for (const std::string& candidate : {folder + "velmora-codecs.so",
                                         folder + VELMORA_HELPER_FROM_BIN + "/velmora-codecs.so"}) {
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            continue;
        }
        using Entry = const CodecTable* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(module, "velmora_codec_table"));
        const CodecTable* table = entry != nullptr ? entry() : nullptr;
        if (table != nullptr && table->version == CodecTable::kVersion) {
            return table;   // kept loaded for the rest of the run
        }
        ::dlclose(module);
    }
    return nullptr;
}

} // namespace

const CodecTable* codecTable()
{
    static std::once_flag once;
    static const CodecTable* table = nullptr;
    std::call_once(once, [] { table = load(); });
    return table;
}
