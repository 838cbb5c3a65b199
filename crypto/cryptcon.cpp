#include "crypto/cryptcon.h"

#include "base/wipe.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>

namespace {

// Keys are rarely longer than this; reserving it up front keeps a new key
// from moving the text and leaving an unwiped copy behind.
constexpr std::size_t kKeyCapacity = 80;

} // namespace

TCrypto::TCrypto(std::uint8_t blockSize)
    : m_blockSize(blockSize)
{
    if (blockSize == 0 || blockSize > 64 || kChunkSize % blockSize != 0) {
        throw std::invalid_argument("TCrypto: unsupported block size");
    }
    m_key.reserve(kKeyCapacity);
}

TCrypto::~TCrypto()
{
    if (m_register) {
        secureWipe(m_register.get(), m_blockSize);
    }
    secureWipe(m_key);
    secureWipe(m_workBuffer.data(), m_workBuffer.size());
    secureWipe(m_blockBuffer.data(), m_blockBuffer.size());
}

void TCrypto::setKey(std::string_view key)
{
    secureWipe(m_key);
    m_key.assign(key);
}

void TCrypto::discardKey()
{
    secureWipe(m_key);
}

// The work and block buffers hold plaintext on one side of every run; they
// are wiped when the run ends, however it ends, rather than when the
// component is destroyed (a window's component lives for the whole session).
class TCrypto::RunBuffersWiped {
public:
    explicit RunBuffersWiped(TCrypto& owner) : m_owner(owner) {}
    RunBuffersWiped(const RunBuffersWiped&) = delete;
    RunBuffersWiped& operator=(const RunBuffersWiped&) = delete;
    ~RunBuffersWiped()
    {
        secureWipe(m_owner.m_workBuffer.data(), m_owner.m_workBuffer.size());
        secureWipe(m_owner.m_blockBuffer.data(), m_owner.m_blockBuffer.size());
    }

private:
    TCrypto& m_owner;
};

void TCrypto::EncipherData(bool KeepState)
{
    const RunBuffersWiped wiped(*this);
    switch (m_inputType) {
    case TSourceType::SourceFile:
        startRun(KeepState);
        runFile(true);
        break;
    case TSourceType::SourceByteArray:
        checkMemorySource(m_inputLength, m_inputArray.size());
        startRun(KeepState);
        runMemory(true);
        break;
    case TSourceType::SourceString:
        checkMemorySource(m_inputString.size(), m_inputString.size());
        startRun(KeepState);
        runString();
        break;
    }
}

void TCrypto::DecipherData(bool KeepState)
{
    const RunBuffersWiped wiped(*this);
    switch (m_inputType) {
    case TSourceType::SourceFile:
        startRun(KeepState);
        runFile(false);
        break;
    case TSourceType::SourceByteArray:
        checkMemorySource(m_inputLength, m_inputArray.size());
        startRun(KeepState);
        runMemory(false);
        break;
    case TSourceType::SourceString:
        // Texts are only ever enciphered.
        startRun(KeepState);
        break;
    }
}

void TCrypto::startRun(bool keepState)
{
    if (!keepState) {
        m_keyReady = false;
        SetupKey();
        m_keyReady = !m_key.empty();
        if (m_keyReady && m_cipherMode != TCipherMode::ECBMode) {
            loadRegister();
        }
    } else if (m_keyReady && m_cipherMode != TCipherMode::ECBMode && !m_register) {
        loadRegister();
    }
    // Enciphering under the unkeyed tables would store data with no secret.
    if (!m_keyReady) {
        throw ECipherKeyError("the cipher has no usable key");
    }
}

void TCrypto::loadRegister()
{
    if (m_iVector.empty()) {
        // The vector is not secret; it only has to differ between runs.
        std::mt19937 generator(static_cast<std::mt19937::result_type>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count()));
        std::uniform_int_distribution<int> pick(33, 125);
        m_iVector.resize(m_blockSize);
        for (char& c : m_iVector) {
            c = static_cast<char>(pick(generator));
        }
    }
    if (!m_register) {
        m_register = std::make_unique<std::uint8_t[]>(m_blockSize);
    }
    // A vector shorter than a block is completed with zero bytes.
    const std::size_t given = std::min<std::size_t>(m_iVector.size(), m_blockSize);
    std::memset(m_register.get(), 0, m_blockSize);
    std::memcpy(m_register.get(), m_iVector.data(), given);
}

std::size_t TCrypto::producedLength(std::size_t length) const
{
    if (m_cipherMode == TCipherMode::CFBMode) {
        return length;
    }
    return (length + m_blockSize - 1) / m_blockSize * m_blockSize;
}

void TCrypto::checkMemorySource(std::size_t length, std::size_t available) const
{
    if (length > kChunkSize) {
        throw std::length_error("TCrypto: more than 4096 bytes in one in-memory run");
    }
    if (length > available) {
        throw std::length_error("TCrypto: InputLength exceeds InputArray");
    }
    if (producedLength(length) > m_outputArray.size()) {
        throw std::length_error("TCrypto: OutputArray too small for the padded result");
    }
}

void TCrypto::runMemory(bool encipher)
{
    // The modes read every block before writing it, so the input is worked
    // on where it lies when the output is the same bytes or lies apart from
    // it; an output that overlaps it at another address gets a copy.
    const std::uint8_t* const input = m_inputArray.data();
    std::uint8_t* const output = m_outputArray.data();
    const std::size_t length = m_inputLength;
    const std::size_t produced = producedLength(length);
    const std::less<const std::uint8_t*> before;
    const bool apart = length == 0 || before(input + length - 1, output) || before(output + produced - 1, input);
    if (input == output || apart) {
        m_work = input;
    } else {
        std::memcpy(m_workBuffer.data(), input, length);
        m_work = m_workBuffer.data();
    }
    m_output = output;
    if (encipher) {
        EncipherBuffer();
    } else {
        DecipherBuffer();
    }
}

void TCrypto::runString()
{
    m_inputLength = static_cast<std::uint16_t>(m_inputString.size());
    if (m_inputLength > 0) {
        std::memcpy(m_workBuffer.data(), m_inputString.data(), m_inputLength);
    }
    m_work = m_workBuffer.data();
    m_output = m_outputArray.data();
    EncipherBuffer();
}
