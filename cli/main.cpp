// vlm: the command-line companion of Velmora, a dispatcher over its
// sub-commands.

#include "cli/commands.h"
#include "crypto/secretmemory.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

struct SubCommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};

constexpr SubCommand kSubCommands[] = {
    {"encrypt", runEncrypt, "encipher files into .kqf files"},
    {"decrypt", runDecrypt, "decipher .kqf files"},
    {"render", runRender, "render a file the viewer shows into a PNG"},
    {"print", runPrint, "print a file the viewer shows into a PDF"},
};

void printUsage(std::FILE* out)
{
    std::fprintf(out, "Usage: vlm COMMAND [OPTION]... [FILE]...\n"
                      "The command-line companion of Velmora.\n\nCommands:\n");
    for (const SubCommand& command : kSubCommands) {
        std::fprintf(out, "  %-9s %s\n", command.name, command.summary);
    }
    std::fprintf(out, "\nOptions:\n"
                      "  --help     show this help and end\n"
                      "  --version  show the version and end\n\n"
                      "\"vlm COMMAND --help\" describes one command.\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Pass phrases and plaintext that library code copies are overwritten
    // when freed.
    secretmemory::wipeFreedHeapMemory();
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const char* word = argv[1];
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
        printUsage(stdout);
        return 0;
    }
    if (std::strcmp(word, "--version") == 0) {
        std::printf("vlm %s\n", kVlmVersion);
        return 0;
    }
    for (const SubCommand& command : kSubCommands) {
        if (std::strcmp(word, command.name) == 0) {
            return command.run(argc - 1, argv + 1);
        }
    }
    std::fprintf(stderr, "vlm: unknown command \"%s\"\nTry \"vlm --help\".\n", word);
    return 2;
}
