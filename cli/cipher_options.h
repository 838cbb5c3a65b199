#pragma once

#include "lib/batch/cipherbatch.h"

#include <optional>
#include <string>
#include <vector>

// The command line of vlm encrypt and vlm decrypt.
struct CipherOptions {
    bool encipher = true;
    batch::Format format = batch::Format::Kqf;   // of the files written
    std::string outputFolder;
    std::string passFile;
    bool force = false;
    bool verbose = false;
    std::vector<std::string> files;
};

// Parses argv (argv[0] is the sub-command's name) into options. Returns the
// exit status when the command ends here (after --help or --version, or a
// usage error said on standard error); nothing when it goes on.
std::optional<int> parseCipherOptions(bool encipher, int argc, char** argv, CipherOptions& options);
