// The first bytes of a deciphered file against each kind's signature: the
// first byte picks the name's kind, the rest are the file's head, of any
// length.
#include "lib/batch/signature.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::array<const char*, 9> kNames = {"a.jpg", "a.JPEG", "a.bmp", "a.ico", "a.emf",
                                                      "a.wmf", "a.rtf", "a.txt", "noextension"};
    if (size == 0) {
        return 0;
    }
    // A copy of exactly the given length, so that reading past it is seen.
    const std::vector<std::uint8_t> head(data + 1, data + size);
    batch::CheckSignature(kNames[data[0] % kNames.size()], head);
    return 0;
}
