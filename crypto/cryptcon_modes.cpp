#include "crypto/cryptcon.h"

#include <algorithm>
#include <cstring>

// The three modes over InputLength bytes at m_work, written to m_output.
// m_work and m_output are either apart or the same bytes (a file chunk or a
// byte array processed in place), so every mode reads a block before writing
// it, and nothing is written through m_work.

void TCrypto::EncipherBuffer()
{
    runModes(true);
}

void TCrypto::DecipherBuffer()
{
    runModes(false);
}

void TCrypto::runModes(bool encipher)
{
    const std::size_t length = m_inputLength;
    // Feedback mode takes any length; the other two complete the last block
    // with zero bytes, which is done in the work buffer so that the input
    // stays as it was.
    const std::size_t whole = m_cipherMode == TCipherMode::CFBMode ? length : length - length % m_blockSize;
    runWhole(encipher, m_work, m_output, whole);
    if (whole == length) {
        return;
    }
    const std::size_t rest = length - whole;
    std::uint8_t* const last = m_workBuffer.data();
    // m_work may be the work buffer itself.
    std::memmove(last, m_work + whole, rest);
    std::memset(last + rest, 0, m_blockSize - rest);
    runWhole(encipher, last, m_output + whole, m_blockSize);
    m_inputLength = static_cast<std::uint16_t>(whole + m_blockSize);
}

void TCrypto::runWhole(bool encipher, const std::uint8_t* in, std::uint8_t* out, std::size_t length)
{
    if (length == 0) {
        return;
    }
    switch (m_cipherMode) {
    case TCipherMode::ECBMode:
        electronicCodebook(encipher, in, out, length);
        break;
    case TCipherMode::CBCMode:
        if (encipher) {
            chainEncipher(in, out, length);
        } else {
            chainDecipher(in, out, length);
        }
        break;
    case TCipherMode::CFBMode:
        feedback(encipher, in, out, length);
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

// Whole blocks only, as for the two chaining functions.
void TCrypto::electronicCodebook(bool encipher, const std::uint8_t* in, std::uint8_t* out, std::size_t length)
{
    const std::size_t count = length / m_blockSize;
    if (encipher) {
        EncipherBlocks(in, out, count);
    } else {
        DecipherBlocks(in, out, count);
    }
}

void TCrypto::chainEncipher(const std::uint8_t* in, std::uint8_t* out, std::size_t length)
{
    std::uint8_t* const block = m_blockBuffer.data();
    std::uint8_t* const reg = m_register.get();
    for (std::size_t p = 0; p < length; p += m_blockSize) {
        for (std::size_t k = 0; k < m_blockSize; ++k) {
            block[k] = in[p + k] ^ reg[k];
        }
        EncipherBlock();
        std::memcpy(reg, block, m_blockSize);
        std::memcpy(out + p, block, m_blockSize);
    }
}

void TCrypto::chainDecipher(const std::uint8_t* in, std::uint8_t* out, std::size_t length)
{
    std::uint8_t* const block = m_blockBuffer.data();
    std::uint8_t* const reg = m_register.get();
    std::array<std::uint8_t, 64> enciphered{};
    for (std::size_t p = 0; p < length; p += m_blockSize) {
        std::memcpy(enciphered.data(), in + p, m_blockSize);
        std::memcpy(block, enciphered.data(), m_blockSize);
        DecipherBlock();
        for (std::size_t k = 0; k < m_blockSize; ++k) {
            block[k] ^= reg[k];
        }
        std::memcpy(reg, enciphered.data(), m_blockSize);
        std::memcpy(out + p, block, m_blockSize);
    }
}

void TCrypto::feedback(bool encipher, const std::uint8_t* in, std::uint8_t* out, std::size_t length)
{
    std::uint8_t* const block = m_blockBuffer.data();
    std::uint8_t* const reg = m_register.get();
    std::array<std::uint8_t, 64> enciphered{};
    std::size_t remaining = length;
    std::size_t p = 0;
    while (remaining > 0) {
        const std::size_t c = std::min<std::size_t>(m_blockSize, remaining);
        // Both directions run the cipher forwards to make the key stream.
        std::memcpy(block, reg, m_blockSize);
        EncipherBlock();
        if (encipher) {
            for (std::size_t k = 0; k < c; ++k) {
                enciphered[k] = in[p + k] ^ block[k];
            }
            std::memcpy(out + p, enciphered.data(), c);
        } else {
            std::memcpy(enciphered.data(), in + p, c);
            for (std::size_t k = 0; k < c; ++k) {
                out[p + k] = enciphered[k] ^ block[k];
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
