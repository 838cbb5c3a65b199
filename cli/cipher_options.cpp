#include "cli/cipher_options.h"

#include <cstdio>

#include <getopt.h>

namespace {

const char* commandName(bool encipher)
{
    return encipher ? "encrypt" : "decrypt";
}

} // namespace

void printCipherHelp(bool encipher)
{
    if (encipher) {
        std::printf("Usage: vlm encrypt [-o DIR] [--pass-file FILE] [--force] FILE...\n"
                    "Encipher each FILE into DIR/NAME.kqf, in the format of Velmora.\n\n");
    } else {
        std::printf("Usage: vlm decrypt [-o DIR] [--pass-file FILE] [--force] FILE.kqf...\n"
                    "Decipher each FILE.kqf into DIR/FILE, in the format of Velmora.\n"
                    "The result keeps the 0 to 7 zero bytes that completed the last block.\n\n");
    }
    std::printf("  -o, --output DIR     write the results into DIR (default: each input's folder)\n"
                "      --pass-file FILE read the pass phrase from the first line of FILE;\n"
                "                       without it the pass phrase is asked at the terminal%s\n"
                "  -f, --force          replace results that already exist\n"
                "  -v, --verbose        name each result written\n"
                "  -h, --help           show this help and end\n"
                "      --version        show the version and end\n\n",
                encipher ? ",\n                       twice" : "");
    if (encipher) {
        std::printf("The pass phrase has 10 to 56 characters, all of them in Windows-1252.\n");
    }
    std::printf("Empty files are skipped. A result is written under a temporary name and\n"
                "renamed when complete, so a failure leaves no partial file behind.\n\n"
                "Exit status: 0 when every file was done or skipped as empty, 1 when any\n"
                "failed or was refused, 2 for bad usage.\n");
}

ParseResult parseCipherOptions(bool encipher, int argc, char** argv, CipherOptions& options)
{
    enum { kPassFile = 1000, kVersion };
    static const option kLongOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"pass-file", required_argument, nullptr, kPassFile},
        {"force", no_argument, nullptr, 'f'},
        {"verbose", no_argument, nullptr, 'v'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    options.encipher = encipher;
    ::opterr = 0;
    ::optind = 0;
    int option = 0;
    while ((option = ::getopt_long(argc, argv, ":o:fvh", kLongOptions, nullptr)) != -1) {
        switch (option) {
        case 'o':
            options.outputFolder = ::optarg;
            break;
        case kPassFile:
            options.passFile = ::optarg;
            break;
        case 'f':
            options.force = true;
            break;
        case 'v':
            options.verbose = true;
            break;
        case 'h':
            return ParseResult::Help;
        case kVersion:
            return ParseResult::Version;
        case ':':
            std::fprintf(stderr, "vlm %s: option %s needs a value\n", commandName(encipher), argv[::optind - 1]);
            std::fprintf(stderr, "Try \"vlm %s --help\".\n", commandName(encipher));
            return ParseResult::BadUsage;
        default:
            std::fprintf(stderr, "vlm %s: unknown option %s\n", commandName(encipher), argv[::optind - 1]);
            std::fprintf(stderr, "Try \"vlm %s --help\".\n", commandName(encipher));
            return ParseResult::BadUsage;
        }
    }
    for (int i = ::optind; i < argc; ++i) {
        options.files.emplace_back(argv[i]);
    }
    if (options.files.empty()) {
        std::fprintf(stderr, "vlm %s: no file given\nTry \"vlm %s --help\".\n", commandName(encipher),
                     commandName(encipher));
        return ParseResult::BadUsage;
    }
    return ParseResult::Run;
}
