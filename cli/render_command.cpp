#include "cli/commands.h"

#include <cstdio>

int runRender(int, char**)
{
    std::fprintf(stderr, "vlm render: not available yet\n");
    return 2;
}
