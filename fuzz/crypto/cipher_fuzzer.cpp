// Arbitrary keys, vectors, modes, lengths and data through the cipher
// component: in-memory runs into an output of exactly the promised size, and
// file runs over damaged enciphered files. Every accepted run must decipher
// back to the zero-padded input.

#include "base/einouterror.h"
#include "crypto/blowunit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Hands out the fuzzer's input from the front. Once it is used up, byte() gives 0 and text() gives
// what is left, so an input of any length yields a full set of parameters without a read past the
// end.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;

    std::uint8_t byte()
    {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
    std::string text(std::size_t length)
    {
        length = std::min(length, size);
        std::string result(reinterpret_cast<const char*>(data), length);
        data += length;
        size -= length;
        return result;
    }
};

// Size of a run's output: CFB keeps the length, the other modes fill up whole 8-byte blocks. 13
// bytes give (13 + 7) / 8 * 8 = 16, while 16 stay 16 and 0 stays 0.
std::size_t produced(TCipherMode mode, std::size_t length)
{
    return mode == TCipherMode::CFBMode ? length : (length + 7) / 8 * 8;
}

// Enciphers, then deciphers with the same cipher object, so key, mode and vector stay as the
// caller set them. The declared length may exceed the input; the array handed over then holds
// fewer bytes than setInputLength announces.
void memoryRoundTrip(TBlowFish& cipher, TCipherMode mode, std::uint16_t declared, const std::vector<std::uint8_t>& input)
{
    const std::size_t length = std::min<std::size_t>(declared, input.size());
    // Exactly the room the caller must give; the sanitizer catches any byte more.
    std::vector<std::uint8_t> enciphered(produced(mode, declared));
    cipher.setInputType(TSourceType::SourceByteArray);
    cipher.setInputArray({input.data(), length});
    cipher.setInputLength(declared);
    cipher.setOutputArray(enciphered);
    try {
        cipher.EncipherData(false);
    } catch (const std::length_error&) {
        // A refusal is right only when the declared length is above the chunk size or above the
        // bytes really there; otherwise the run had to go through.
        if (declared <= TCrypto::kChunkSize && declared <= input.size()) {
            std::abort();
        }
        return;
    }
    if (cipher.InputLength() != enciphered.size()) {
        std::abort();
    }
    std::vector<std::uint8_t> back(enciphered.size());
    cipher.setInputArray(enciphered);
    cipher.setInputLength(static_cast<std::uint16_t>(enciphered.size()));
    cipher.setOutputArray(back);
    cipher.DecipherData(false);
    std::vector<std::uint8_t> expected(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(length));
    expected.resize(back.size(), 0);
    if (back != expected) {
        std::abort();
    }
}

// A folder of the harness's own, removed when the fuzzer ends.
struct ScratchFolder {
    ScratchFolder()
    {
        // mkdtemp writes the final name over the X's, so it needs a string it may change; path is
        // set only once the folder exists.
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

void fileRun(TBlowFish& cipher, TCipherMode mode, const std::vector<std::uint8_t>& data)
{
    static const ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path;
    const std::string in = (folder / "in.kqf").string();
    const std::string out = (folder / "out").string();
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the cipher opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
    cipher.setInputType(TSourceType::SourceFile);
    cipher.setInputFilePath(in);
    cipher.setOutputFilePath(out);
    cipher.DecipherData(false);
    std::ifstream result(out, std::ios::binary);
    const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(result), std::istreambuf_iterator<char>()};
    if (written.size() != produced(mode, data.size())) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader reader{data, size};
    const std::uint8_t control = reader.byte();
    // The whole byte picks the mode, top bit included: 0x80 is 128, and 128 % 3 = 2, so it means
    // mode 2 through a file.
    const TCipherMode mode = static_cast<TCipherMode>(control % 3);
    const bool throughFile = (control & 0x80) != 0;
    const std::string key = reader.text(reader.byte() % 80);
    const std::string iVector = reader.text(reader.byte() % 12);
    // Two statements fix which byte is read first; within one expression the order of the two
    // reads would be open.
    const unsigned high = reader.byte();
    const unsigned low = reader.byte();
    const std::uint16_t declared = static_cast<std::uint16_t>((high << 8 | low) % 5000);
    const std::vector<std::uint8_t> input(reader.data, reader.data + reader.size);

    TBlowFish cipher;
    cipher.setKey(key);
    cipher.setCipherMode(mode);
    cipher.setIVector(iVector);
    try {
        if (throughFile) {
            fileRun(cipher, mode, input);
        } else {
            memoryRoundTrip(cipher, mode, declared, input);
        }
    } catch (const ECipherKeyError&) {
        // Keys run from 0 to 79 bytes, so both sides of this range come up; a key error for a
        // length inside it is a wrong refusal.
        const bool usable = key.size() >= 8 && key.size() <= 65;
        if (usable) {
            std::abort();
        }
    }
    return 0;
}
