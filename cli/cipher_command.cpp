// vlm encrypt and vlm decrypt: the program's file format and key bytes,
// for scripts and for people at a terminal.

#include "cli/cipher_options.h"
#include "cli/commands.h"
#include "cli/passphrase.h"
#include "cli/progress.h"
#include "cli/terminal.h"
#include "crypto/blowunit.h"
#include "crypto/wipe.h"
#include "platform/einouterror.h"
#include "resources/constants.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

// The pass phrase dialog's limits, and the enciphered files' extension.
constexpr std::size_t kMinNewPassPhrase = 10;
constexpr std::size_t kMaxNewPassPhrase = 56;
constexpr const char* kExtension = kEncipheredExtension;
constexpr std::size_t kExtensionLength = sizeof kEncipheredExtension - 1;

constexpr int kInterruptedStatus = 130;

enum class Outcome {
    Done,
    Skipped,
    Failed,
};

class CipherCommand {
public:
    explicit CipherCommand(const CipherOptions& options)
        : m_options(options)
        , m_progress(terminal::stderrIsTerminal())
    {
    }

    int run();

private:
    const char* name() const { return m_options.encipher ? "encrypt" : "decrypt"; }
    void report(const std::string& file, const std::string& message);
    int obtainKey(std::string& key);
    bool outputPathFor(const std::string& input, std::string& output);
    Outcome processFile(const std::string& input, std::size_t index);

    const CipherOptions& m_options;
    ProgressLine m_progress;
    TBlowFish m_cipher;
};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool endsWithExtension(const std::string& name)
{
    if (name.size() < kExtensionLength) {
        return false;
    }
    return ::strcasecmp(name.c_str() + name.size() - kExtensionLength, kExtension) == 0;
}

void CipherCommand::report(const std::string& file, const std::string& message)
{
    m_progress.clear();
    std::fprintf(stderr, "vlm %s: %s: %s\n", name(), file.c_str(), message.c_str());
}

// Returns 0 with the key bytes, or the exit status after reporting why not.
int CipherCommand::obtainKey(std::string& key)
{
    std::string text;
    try {
        text = m_options.passFile.empty() ? passphrase::askAtTerminal(m_options.encipher)
                                          : passphrase::readPassFile(m_options.passFile);
    } catch (const EInOutError& e) {
        std::fprintf(stderr, "vlm %s: pass phrase file %s\n", name(), e.what());
        return 1;
    } catch (const passphrase::NoPassPhraseSource& e) {
        std::fprintf(stderr, "vlm %s: %s\n", name(), e.what());
        return 2;
    } catch (const passphrase::PassPhraseError& e) {
        std::fprintf(stderr, "vlm %s: %s\n", name(), e.what());
        return 1;
    }
    std::optional<std::string> bytes = passphrase::keyBytes(text);
    secureWipe(text);
    if (!bytes) {
        std::fprintf(stderr, "vlm %s: the pass phrase has a character that Windows-1252 cannot encode\n", name());
        return 1;
    }
    key = std::move(*bytes);
    const std::size_t minimum = m_options.encipher ? kMinNewPassPhrase : TBlowFish::kMinKeyLength;
    const std::size_t maximum = m_options.encipher ? kMaxNewPassPhrase : TBlowFish::kMaxKeyLength;
    const char* problem = nullptr;
    if (key.find('\0') != std::string::npos) {
        problem = "the pass phrase has a zero character";
    } else if (m_options.encipher && key.size() < minimum) {
        problem = "The Pass Phrase must be at least 10 characters. Please try again.";
    } else if (key.size() < minimum || key.size() > maximum) {
        problem = m_options.encipher ? "the pass phrase must have at most 56 characters"
                                     : "the pass phrase must have 8 to 65 characters";
    }
    if (problem != nullptr) {
        secureWipe(key);
        std::fprintf(stderr, "vlm %s: %s\n", name(), problem);
        return 1;
    }
    return 0;
}

bool CipherCommand::outputPathFor(const std::string& input, std::string& output)
{
    std::string result = nameOf(input);
    if (m_options.encipher) {
        result += kExtension;
    } else {
        // The program deciphers only names ending in the extension; anything
        // else would lose part of its name.
        if (!endsWithExtension(result) || result.size() == kExtensionLength) {
            report(input, "not a .kqf file name");
            return false;
        }
        result.resize(result.size() - kExtensionLength);
    }
    std::string folder = m_options.outputFolder.empty() ? folderOf(input) : m_options.outputFolder;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    output = folder + result;
    return true;
}

Outcome CipherCommand::processFile(const std::string& input, std::size_t index)
{
    struct stat info{};
    if (::stat(input.c_str(), &info) != 0) {
        report(input, std::strerror(errno));
        return Outcome::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        report(input, S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file");
        return Outcome::Failed;
    }
    std::string output;
    if (!outputPathFor(input, output)) {
        return Outcome::Failed;
    }
    if (info.st_size == 0) {
        report(input, "empty, skipped");
        return Outcome::Skipped;
    }
    struct stat existing{};
    if (!m_options.force && ::lstat(output.c_str(), &existing) == 0) {
        report(input, output + " already exists (--force replaces it)");
        return Outcome::Failed;
    }

    m_cipher.setInputType(TSourceType::SourceFile);
    m_cipher.setCipherMode(TCipherMode::ECBMode);
    m_cipher.setInputFilePath(input);
    m_cipher.setOutputFilePath(output);
    m_cipher.setReplaceOutput(m_options.force);
    m_progress.start(nameOf(input), index, m_options.files.size());
    try {
        if (m_options.encipher) {
            m_cipher.EncipherData(false);
        } else {
            m_cipher.DecipherData(false);
        }
    } catch (const EInOutError& e) {
        report(input, e.what());
        return Outcome::Failed;
    } catch (const ECipherKeyError& e) {
        report(input, e.what());
        return Outcome::Failed;
    } catch (const ECipherCancelled&) {
        throw terminal::Interrupted();
    }
    m_progress.clear();
    if (m_options.verbose) {
        std::printf("%s -> %s\n", input.c_str(), output.c_str());
        std::fflush(stdout);
    }
    return Outcome::Done;
}

int CipherCommand::run()
{
    terminal::catchInterrupts();
    std::string key;
    try {
        if (const int status = obtainKey(key); status != 0) {
            return status;
        }
    } catch (const terminal::Interrupted&) {
        return kInterruptedStatus;
    }
    m_cipher.setKey(key);
    secureWipe(key);
    m_cipher.setProgressHandler([this](std::uint64_t done, std::uint64_t total) {
        m_progress.update(done, total);
        return !terminal::interrupted();
    });

    int status = 0;
    for (std::size_t i = 0; i < m_options.files.size(); ++i) {
        const std::string& input = m_options.files[i];
        try {
            if (processFile(input, i + 1) == Outcome::Failed) {
                status = 1;
            }
        } catch (const terminal::Interrupted&) {
            report(input, "interrupted; no result written");
            return kInterruptedStatus;
        }
        if (terminal::interrupted()) {
            return kInterruptedStatus;
        }
    }
    return status;
}

int runCipher(bool encipher, int argc, char** argv)
{
    CipherOptions options;
    switch (parseCipherOptions(encipher, argc, argv, options)) {
    case ParseResult::Help:
        printCipherHelp(encipher);
        return 0;
    case ParseResult::Version:
        std::printf("vlm %s\n", kVlmVersion);
        return 0;
    case ParseResult::BadUsage:
        return 2;
    case ParseResult::Run:
        break;
    }
    CipherCommand command(options);
    return command.run();
}

} // namespace

int runEncrypt(int argc, char** argv)
{
    return runCipher(true, argc, argv);
}

int runDecrypt(int argc, char** argv)
{
    return runCipher(false, argc, argv);
}
