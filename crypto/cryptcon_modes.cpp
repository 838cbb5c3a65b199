#include "crypto/cryptcon.h"

#include <algorithm>
#include <cstring>

// The three modes over InputLength bytes at m_work, written to m_output.
// m_work and m_output are either separate or the same buffer (a file chunk
// processed in place), so every mode reads a block before writing it.

void TCrypto::EncipherBuffer()
{
    switch (m_cipherMode) {
    case TCipherMode::ECBMode:
        electronicCodebook(true);
        break;
    case TCipherMode::CBCMode:
        chainEncipher();
        break;
    case TCipherMode::CFBMode:
        feedback(true);
        break;
    }
}

void TCrypto::DecipherBuffer()
{
    switch (m_cipherMode) {
    case TCipherMode::ECBMode:
        electronicCodebook(false);
        break;
    case TCipherMode::CBCMode:
        chainDecipher();
        break;
    case TCipherMode::CFBMode:
        feedback(false);
        break;
    }
}

void TCrypto::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(m_blockBuffer.data(), in + i * m_blockSize, m_blockSize);
        EncipherBlock();
        std::memcpy(out + i * m_blockSize, m_blockBuffer.data(), m_blockSize);
    }
}

void TCrypto::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(m_blockBuffer.data(), in + i * m_blockSize, m_blockSize);
        DecipherBlock();
        std::memcpy(out + i * m_blockSize, m_blockBuffer.data(), m_blockSize);
    }
}

void TCrypto::padWork()
{
    std::size_t length = m_inputLength;
    while (length % m_blockSize != 0) {
        m_work[length++] = 0;
    }
    m_inputLength = static_cast<std::uint16_t>(length);
}

void TCrypto::electronicCodebook(bool encipher)
{
    padWork();
    const std::size_t count = m_inputLength / m_blockSize;
    if (count == 0) {
        return;
    }
    if (encipher) {
        EncipherBlocks(m_work, m_output, count);
    } else {
        DecipherBlocks(m_work, m_output, count);
    }
}

void TCrypto::chainEncipher()
{
    padWork();
    std::uint8_t* const block = m_blockBuffer.data();
    std::uint8_t* const reg = m_register.get();
    for (std::size_t p = 0; p < m_inputLength; p += m_blockSize) {
        for (std::size_t k = 0; k < m_blockSize; ++k) {
            block[k] = m_work[p + k] ^ reg[k];
        }
        EncipherBlock();
        std::memcpy(reg, block, m_blockSize);
        std::memcpy(m_output + p, block, m_blockSize);
    }
}

void TCrypto::chainDecipher()
{
    padWork();
    std::uint8_t* const block = m_blockBuffer.data();
    std::uint8_t* const reg = m_register.get();
    std::array<std::uint8_t, 64> enciphered{};
    for (std::size_t p = 0; p < m_inputLength; p += m_blockSize) {
        std::memcpy(enciphered.data(), m_work + p, m_blockSize);
        std::memcpy(block, enciphered.data(), m_blockSize);
        DecipherBlock();
        for (std::size_t k = 0; k < m_blockSize; ++k) {
            block[k] ^= reg[k];
        }
        std::memcpy(reg, enciphered.data(), m_blockSize);
        std::memcpy(m_output + p, block, m_blockSize);
    }
}

void TCrypto::feedback(bool encipher)
{
    std::uint8_t* const block = m_blockBuffer.data();
    std::uint8_t* const reg = m_register.get();
    std::array<std::uint8_t, 64> enciphered{};
    std::size_t remaining = m_inputLength;
    std::size_t p = 0;
    while (remaining > 0) {
        const std::size_t c = std::min<std::size_t>(m_blockSize, remaining);
        // Both directions run the cipher forwards to make the key stream.
        std::memcpy(block, reg, m_blockSize);
        EncipherBlock();
        if (encipher) {
            for (std::size_t k = 0; k < c; ++k) {
                enciphered[k] = m_work[p + k] ^ block[k];
            }
            std::memcpy(m_output + p, enciphered.data(), c);
        } else {
            std::memcpy(enciphered.data(), m_work + p, c);
            for (std::size_t k = 0; k < c; ++k) {
                m_output[p + k] = enciphered[k] ^ block[k];
            }
        }
        if (c == m_blockSize) {
            std::memcpy(reg, enciphered.data(), m_blockSize);
        } else {
            std::memmove(reg, reg + c, m_blockSize - c);
            std::memcpy(reg + m_blockSize - c, enciphered.data(), c);
        }
        remaining -= c;
        p += c;
    }
}
