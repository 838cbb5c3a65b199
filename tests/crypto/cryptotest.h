#pragma once

#include "crypto/blowunit.h"

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Helpers shared by the cipher and command-line tests (no Qt).
namespace cryptotest {

using Bytes = std::vector<std::uint8_t>;

Bytes fromHex(std::string_view hex);
std::string toHex(const Bytes& bytes);
// Key characters from key bytes.
std::string keyText(const Bytes& bytes);

Bytes randomBytes(std::size_t count, std::mt19937& generator);
// A key of the given length with no zero byte.
std::string randomKey(std::size_t length, std::mt19937& generator);

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& data);

// A folder of its own for one test, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    // Names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::filesystem::path m_path;
};

// One in-memory run (at most 4096 bytes) with room for the padding.
Bytes runBytes(TCrypto& cipher, bool encipher, const Bytes& input);

// One file run of a fresh ECB component.
void runFile(const std::string& key, bool encipher, const std::string& in, const std::string& out,
             TCipherMode mode = TCipherMode::ECBMode, const std::string& iVector = {});

} // namespace cryptotest
