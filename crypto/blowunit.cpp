/*
 * Adapts the Blowfish routines to TCrypto: SetupKey() turns the key text into tables that the
 * block methods then only read.
 */
#include "crypto/blowunit.h"

#include "base/wipe.h"
#include "crypto/blowfish_core.h"
#include "crypto/secretmemory.h"

#include <array>
#include <cstring>
#include <new>

void TBlowFish::TablesRelease::operator()(blowfish::Tables* tables) const noexcept
{
    // The size must match the constructor's allocation; Tables holds plain integers, so no
    // destructor call is needed.
    secretmemory::release(tables, sizeof(blowfish::Tables));
}

TBlowFish::TBlowFish()
    : TCrypto(8)
    , m_tables(new (secretmemory::allocate(sizeof(blowfish::Tables))) blowfish::Tables(blowfish::kInitialTables))
{
}

TBlowFish::~TBlowFish() = default;

void TBlowFish::SetupKey()
{
    // Taken before discardKey() can change the text; 7 or 66 characters are refused.
    const std::size_t length = keyText().size();
    if (length < kMinKeyLength || length > kMaxKeyLength) {
        discardKey();
    }
    *m_tables = blowfish::kInitialTables;
    // The tables were already reset, so no earlier key's subkeys remain; startRun() throws on the
    // empty key.
    if (keyText().empty()) {
        return;
    }
    std::array<std::uint8_t, kMaxKeyLength> key{};
    std::memcpy(key.data(), keyText().data(), length);
    blowfish::expandKey(*m_tables, key.data(), length);
    secureWipe(key.data(), key.size());
}

void TBlowFish::EncipherBlock()
{
    // Working in place is fine, since both halves are loaded before either is stored.
    blowfish::encipherBlock(*m_tables, blockBuffer(), blockBuffer());
}

void TBlowFish::DecipherBlock()
{
    blowfish::decipherBlock(*m_tables, blockBuffer(), blockBuffer());
}

void TBlowFish::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count)
{
    // Eleven blocks, for example, run as eight, two and one.
    blowfish::encipherBlocks(*m_tables, in, out, count);
}

void TBlowFish::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count)
{
    blowfish::decipherBlocks(*m_tables, in, out, count);
}
