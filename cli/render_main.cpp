// vlm-render: the program behind "vlm render".
#include "cli/commands.h"
#include "crypto/secretmemory.h"

int main(int argc, char** argv)
{
    // Pass phrases and plaintext that library code copies are overwritten
    // when freed.
    secretmemory::wipeFreedHeapMemory();
    secretmemory::keepOpenSslWorkBuffersSecret();
    return runRenderHere(argc, argv);
}
