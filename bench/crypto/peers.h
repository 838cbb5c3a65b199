#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The three Blowfish implementations measured beside ours, behind one
// interface: OpenSSL's libcrypto, libgcrypt and Botan 2.
class PeerBlowfish {
public:
    virtual ~PeerBlowfish() = default;
    virtual void setKey(const std::uint8_t* key, std::size_t length) = 0;
    // Electronic codebook over whole blocks, in place.
    virtual void encipher(std::uint8_t* data, std::size_t length) = 0;
};

std::unique_ptr<PeerBlowfish> makeOpenSsl();
std::unique_ptr<PeerBlowfish> makeGcrypt();
std::unique_ptr<PeerBlowfish> makeBotan();

// The plain loop the program's file run is measured against: read 4096
// bytes, encipher them block by block with BF_ecb_encrypt, write them.
void opensslFileLoop(const std::string& key, const std::string& in, const std::string& out);
