// vlm-print: the program behind "vlm print".
#include "cli/commands.h"

int main(int argc, char** argv)
{
    return runPrintHere(argc, argv);
}
