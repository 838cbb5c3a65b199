/*
 * Gives the tests their raw material and a short way to run a cipher: hex and key conversions,
 * random data, whole-file access, a temporary folder, and single runs over memory or files. Random
 * data comes from the caller's generator, so a fixed seed and the same order of calls repeat it.
 * File helpers and cipher runs report failure by exceptions, which the tests catch or let end
 * them.
 */
#include "cryptotest.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <stdlib.h>

namespace cryptotest {

Bytes fromHex(std::string_view hex)
{
    Bytes bytes;
    // Takes digits in pairs and drops an odd last one: "ABC" gives the single byte AB. A pair that
    // does not start as a number makes stoi throw.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

std::string toHex(const Bytes& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

std::string keyText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

Bytes randomBytes(std::size_t count, std::mt19937& generator)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(count);
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(byte(generator));
    }
    return bytes;
}

std::string randomKey(std::size_t length, std::mt19937& generator)
{
    // Starts at 1 because key texts must not contain the code 0.
    std::uniform_int_distribution<int> byte(1, 255);
    std::string key(length, ' ');
    for (char& c : key) {
        c = static_cast<char>(byte(generator));
    }
    return key;
}

Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

TempFolder::TempFolder()
{
    // mkdtemp replaces the six X in place, so it needs a writable string, and the real name is
    // known only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-crypto-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // A test may have taken rights from the folder, which would stop its contents from being
    // removed. Errors are ignored because a destructor must not throw.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> TempFolder::names() const
{
    std::vector<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
        result.push_back(entry.path().filename().string());
    }
    // The directory iterator has no fixed order, and tests compare the whole list.
    std::sort(result.begin(), result.end());
    return result;
}

Bytes runBytes(TCrypto& cipher, bool encipher, const Bytes& input)
{
    // One spare block is room enough for padding: 29 bytes with blocks of 8 give 37, and the
    // padded result needs 32.
    Bytes output(input.size() + cipher.BlockSize());
    cipher.setInputType(TSourceType::SourceByteArray);
    cipher.setInputArray(input);
    cipher.setInputLength(static_cast<std::uint16_t>(input.size()));
    cipher.setOutputArray(output);
    if (encipher) {
        cipher.EncipherData(false);
    } else {
        cipher.DecipherData(false);
    }
    // After the run the component's input length is the length of the result, so the spare room is
    // cut off here.
    output.resize(cipher.InputLength());
    return output;
}

void runFile(const std::string& key, bool encipher, const std::string& in, const std::string& out,
             TCipherMode mode, const std::string& iVector)
{
    TBlowFish cipher;
    cipher.setKey(key);
    cipher.setInputType(TSourceType::SourceFile);
    cipher.setCipherMode(mode);
    cipher.setIVector(iVector);
    cipher.setInputFilePath(in);
    cipher.setOutputFilePath(out);
    if (encipher) {
        cipher.EncipherData(false);
    } else {
        cipher.DecipherData(false);
    }
}

} // namespace cryptotest
