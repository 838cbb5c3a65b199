// vlm-render: the program behind "vlm render".
#include "cli/commands.h"

int main(int argc, char** argv)
{
    return runRenderHere(argc, argv);
}
