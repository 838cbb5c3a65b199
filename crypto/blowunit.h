#pragma once

#include "crypto/blowfish_tables.h"
#include "crypto/cryptcon.h"

#include <memory>

// The Blowfish block cipher (64-bit block, 16 rounds) as a TCrypto. Key
// characters are key bytes; keys of 8 to 65 characters are accepted.
class TBlowFish final : public TCrypto {
public:
    static constexpr std::size_t kMinKeyLength = 8;
    static constexpr std::size_t kMaxKeyLength = 65;

    TBlowFish();
    ~TBlowFish() override;

private:
    void EncipherBlock() override;
    void DecipherBlock() override;
    void SetupKey() override;
    void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
    void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;

    // Derived from the key: in secret memory, overwritten when let go.
    struct TablesRelease {
        void operator()(blowfish::Tables* tables) const noexcept;
    };
    std::unique_ptr<blowfish::Tables, TablesRelease> m_tables;
};
