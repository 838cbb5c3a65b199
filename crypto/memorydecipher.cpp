#include "crypto/memorydecipher.h"

#include "crypto/cipherfile.h"
#include "crypto/wipe.h"

#include <algorithm>
#include <utility>

SecretBuffer::SecretBuffer(std::size_t capacity)
    : m_data(std::make_unique_for_overwrite<std::uint8_t[]>(capacity))
    , m_capacity(capacity)
{
}

SecretBuffer::~SecretBuffer()
{
    release();
}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : m_data(std::move(other.m_data))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::move(other.m_data);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void SecretBuffer::release()
{
    if (m_data) {
        secureWipe(m_data.get(), m_capacity);
        m_data.reset();
    }
    m_capacity = 0;
}

DecipheredFile decipherFileToMemory(TCrypto& cipher, const std::string& path, std::uint64_t limit)
{
    CipherInputFile input(path);
    const std::uint64_t size = input.size();
    DecipheredFile result;
    result.cut = size > limit;
    const std::size_t wanted = static_cast<std::size_t>(std::min(size, limit));
    const std::size_t block = cipher.BlockSize();
    // Room for the last block's completion; never an empty allocation.
    result.bytes = SecretBuffer(std::max<std::size_t>((wanted + block - 1) / block * block, block));
    std::uint8_t* const data = result.bytes.data();
    // The file may have shrunk since it was measured.
    const std::size_t read = input.readFully(data, wanted);

    cipher.setInputType(TSourceType::SourceByteArray);
    cipher.setCipherMode(TCipherMode::ECBMode);
    // One run at least, so that a missing key is reported even for an empty
    // file; later runs keep the key schedule of the first.
    std::size_t offset = 0;
    do {
        const std::size_t chunk = std::min(TCrypto::kChunkSize, read - offset);
        cipher.setInputArray({data + offset, chunk});
        cipher.setInputLength(static_cast<std::uint16_t>(chunk));
        cipher.setOutputArray({data + offset, result.bytes.capacity() - offset});
        cipher.DecipherData(offset != 0);
        offset += chunk;
    } while (offset < read);
    result.length = (read + block - 1) / block * block;
    return result;
}
