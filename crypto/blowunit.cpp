#include "crypto/blowunit.h"

#include "crypto/blowfish_core.h"
#include "crypto/wipe.h"

#include <array>
#include <cstring>

TBlowFish::TBlowFish()
    : TCrypto(8)
    , m_tables(std::make_unique<blowfish::Tables>())
{
}

TBlowFish::~TBlowFish()
{
    // The tables are derived from the key.
    secureWipe(m_tables.get(), sizeof(blowfish::Tables));
}

void TBlowFish::SetupKey()
{
    const std::size_t length = keyText().size();
    if (length < kMinKeyLength || length > kMaxKeyLength) {
        discardKey();
    }
    *m_tables = blowfish::kInitialTables;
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
    blowfish::encipherBlock(*m_tables, blockBuffer(), blockBuffer());
}

void TBlowFish::DecipherBlock()
{
    blowfish::decipherBlock(*m_tables, blockBuffer(), blockBuffer());
}

void TBlowFish::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count)
{
    blowfish::encipherBlocks(*m_tables, in, out, count);
}

void TBlowFish::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count)
{
    blowfish::decipherBlocks(*m_tables, in, out, count);
}
