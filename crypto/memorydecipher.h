#pragma once

#include "crypto/cryptcon.h"
#include "crypto/secretmemory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Deciphering an enciphered file into memory, for showing it: the plaintext
// never reaches a file.

struct DecipheredFile {
    SecretBuffer bytes;
    // The deciphered bytes: the plaintext and 0 to 7 zero bytes of padding
    // (a damaged length is completed to whole blocks with zero bytes).
    std::size_t length = 0;
    // The file was longer than the limit; only its beginning is here.
    bool cut = false;
};

// Makes another component with the same cipher and key, for a helper thread.
using CipherFactory = std::function<std::unique_ptr<TCrypto>()>;

// Deciphers the file at path with the cipher's key in electronic codebook
// mode. The file is read once into one buffer and deciphered there in place,
// 4096 bytes per run of the component, so the ciphertext and the plaintext
// never both exist at full size. At most limit bytes of the file are read.
// Given a factory, a large file is deciphered by the cipher and by helper
// components on other cores at once, each over its own part (blocks are
// independent in this mode).
// Raises EInOutError when the file cannot be read and ECipherKeyError when
// the cipher has no usable key (nothing is then kept).
DecipheredFile decipherFileToMemory(TCrypto& cipher, const std::string& path, std::uint64_t limit,
                                    const CipherFactory& helpers = {});
