#pragma once

#include "crypto/secretmemory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// The cipher component: runs a block cipher, supplied by a derived class,
// over a file (written to a second file), a byte array or a text, in one of
// three modes, with zero padding to whole blocks where the mode needs it.
// Configure it through its properties, then call EncipherData or
// DecipherData.

enum class TSourceType : std::uint8_t {
    SourceFile = 0,
    SourceByteArray = 1,
    SourceString = 2,
};

enum class TCipherMode : std::uint8_t {
    ECBMode = 0,
    CBCMode = 1,
    CFBMode = 2,
};

// A run that has no usable key: none was set, or the cipher discarded it.
// Nothing has been read or written when it is raised.
class ECipherKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file run stopped because its progress handler asked it to; the output
// file was not created.
class ECipherCancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCrypto {
public:
    // The file loop's chunk and the limit of the in-memory sources.
    static constexpr std::size_t kChunkSize = 4096;

    // Told how many input bytes of a file run are done; returning false
    // stops the run.
    using ProgressHandler = std::function<bool(std::uint64_t done, std::uint64_t total)>;

    virtual ~TCrypto();
    TCrypto(const TCrypto&) = delete;
    TCrypto& operator=(const TCrypto&) = delete;

    // KeepState true continues the key schedule and the chaining of the
    // previous run, so that one stream can be processed in several calls.
    void EncipherData(bool KeepState);
    void DecipherData(bool KeepState);

    // Write-only: each character is one key byte.
    void setKey(std::string_view key);

    TSourceType InputType() const { return m_inputType; }
    void setInputType(TSourceType type) { m_inputType = type; }

    const std::string& InputFilePath() const { return m_inputFilePath; }
    void setInputFilePath(std::string path) { m_inputFilePath = std::move(path); }

    const std::string& OutputFilePath() const { return m_outputFilePath; }
    void setOutputFilePath(std::string path) { m_outputFilePath = std::move(path); }

    const std::string& InputString() const { return m_inputString; }
    void setInputString(std::string text) { m_inputString = std::move(text); }

    // Bytes of the in-memory source; after a run, the bytes written to
    // OutputArray, or for a file the size of the last chunk written.
    std::uint16_t InputLength() const { return m_inputLength; }
    void setInputLength(std::uint16_t length) { m_inputLength = length; }

    TCipherMode CipherMode() const { return m_cipherMode; }
    void setCipherMode(TCipherMode mode) { m_cipherMode = mode; }

    // The vector's first BlockSize characters seed CBC and CFB; an empty one
    // is generated at the next run that needs it and can be read back.
    const std::string& IVector() const { return m_iVector; }
    void setIVector(std::string vector) { m_iVector = std::move(vector); }

    // Where a byte-array run reads, and where byte-array and text runs write.
    // A run checks InputLength and the padded output against these sizes.
    void setInputArray(std::span<const std::uint8_t> input) { m_inputArray = input; }
    void setOutputArray(std::span<std::uint8_t> output) { m_outputArray = output; }

    std::uint8_t BlockSize() const { return m_blockSize; }

    // Whether a file run may replace an existing output file (the default,
    // for callers that asked the user first). When false, an existing file
    // is refused with EInOutError(EEXIST) and left untouched.
    bool ReplaceOutput() const { return m_replaceOutput; }
    void setReplaceOutput(bool replace) { m_replaceOutput = replace; }

    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }

protected:
    explicit TCrypto(std::uint8_t blockSize);

    // Transform the first BlockSize bytes of the block buffer in place.
    virtual void EncipherBlock() = 0;
    virtual void DecipherBlock() = 0;
    // Prepares the cipher from the key text; empties it when unusable.
    virtual void SetupKey() = 0;

    // Process InputLength bytes of the work buffer into the output in the
    // current mode; may grow InputLength by the padding.
    virtual void EncipherBuffer();
    virtual void DecipherBuffer();

    // Electronic codebook over whole blocks (in and out may coincide). The
    // defaults go block by block through the block buffer; a cipher that
    // can do better replaces them.
    virtual void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
    virtual void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

    std::uint8_t* blockBuffer() { return m_blockBuffer.data(); }
    // The whole work buffer, for derived classes and their tests.
    std::span<const std::uint8_t> workBuffer() const { return m_workBuffer; }
    std::span<const std::uint8_t> wholeBlockBuffer() const { return m_blockBuffer; }
    const SecretString& keyText() const { return m_key; }
    // Overwrites the key text and empties it.
    void discardKey();

private:
    class RunBuffersWiped;

    void startRun(bool keepState);
    void loadRegister();
    void runMemory(bool encipher);
    void runString();
    void runFile(bool encipher);
    void checkMemorySource(std::size_t length, std::size_t available) const;
    std::size_t producedLength(std::size_t length) const;

    void runModes(bool encipher);
    void runWhole(bool encipher, const std::uint8_t* in, std::uint8_t* out, std::size_t length);
    void electronicCodebook(bool encipher, const std::uint8_t* in, std::uint8_t* out, std::size_t length);
    void chainEncipher(const std::uint8_t* in, std::uint8_t* out, std::size_t length);
    void chainDecipher(const std::uint8_t* in, std::uint8_t* out, std::size_t length);
    void feedback(bool encipher, const std::uint8_t* in, std::uint8_t* out, std::size_t length);

    std::string m_iVector;
    std::unique_ptr<std::uint8_t[]> m_register;
    // In secret memory: left out of core dumps, overwritten when let go.
    SecretString m_key;
    TSourceType m_inputType = TSourceType::SourceFile;
    TCipherMode m_cipherMode = TCipherMode::ECBMode;
    std::string m_inputFilePath;
    std::string m_outputFilePath;
    std::span<const std::uint8_t> m_inputArray;
    std::span<std::uint8_t> m_outputArray;
    std::string m_inputString;
    std::uint16_t m_inputLength = 0;
    std::array<std::uint8_t, kChunkSize + 1> m_workBuffer{};
    std::array<std::uint8_t, 65> m_blockBuffer{};
    std::uint8_t m_blockSize;

    bool m_keyReady = false;
    bool m_replaceOutput = true;
    ProgressHandler m_progress;
    // The data being processed and where it goes: InputArray (or a copy of
    // it in the work buffer) and OutputArray, or one chunk of a file run,
    // processed in place. Never written through m_work.
    const std::uint8_t* m_work = nullptr;
    std::uint8_t* m_output = nullptr;
};
