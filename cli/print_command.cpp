#include "cli/commands.h"

#include <cstdio>

int runPrint(int, char**)
{
    std::fprintf(stderr, "vlm print: not available yet\n");
    return 2;
}
