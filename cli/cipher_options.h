#pragma once

#include <string>
#include <vector>

// The command line of vlm encrypt and vlm decrypt.
struct CipherOptions {
    bool encipher = true;
    std::string outputFolder;
    std::string passFile;
    bool force = false;
    bool verbose = false;
    std::vector<std::string> files;
};

enum class ParseResult {
    Run,
    Help,
    Version,
    BadUsage,
};

// Parses argv (argv[0] is the sub-command's name); a usage error is
// reported on standard error.
ParseResult parseCipherOptions(bool encipher, int argc, char** argv, CipherOptions& options);

void printCipherHelp(bool encipher);
