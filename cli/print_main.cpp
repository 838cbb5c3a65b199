// vlm-print: the program behind "vlm print".
#include "cli/commands.h"
#include "crypto/secretmemory.h"

int main(int argc, char** argv)
{
    // Pass phrases and plaintext that library code copies are overwritten
    // when freed.
    secretmemory::wipeFreedHeapMemory();
    secretmemory::keepOpenSslWorkBuffersSecret();
    return runPrintHere(argc, argv);
}
