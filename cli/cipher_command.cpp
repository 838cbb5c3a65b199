// vlm encrypt and vlm decrypt: the program's file format and key bytes,
// for scripts and for people at a terminal.

#include "cli/cipher_options.h"
#include "cli/commands.h"
#include "cli/ioerror.h"
#include "cli/passphrase.h"
#include "cli/progress.h"
#include "cli/terminal.h"
#include "crypto/wipe.h"
#include "platform/einouterror.h"
#include "viewer/batch/cipherbatch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <vector>

namespace {

// The pass phrase dialog's limits.
constexpr std::size_t kMinNewPassPhrase = 10;
constexpr std::size_t kMaxNewPassPhrase = 56;

constexpr int kInterruptedStatus = 130;

class CipherCommand {
public:
    explicit CipherCommand(const CipherOptions& options)
        : m_options(options)
        , m_progress(terminal::stderrIsTerminal())
        , m_batch(options.encipher ? batch::Direction::Encipher : batch::Direction::Decipher)
    {
    }

    int run();

private:
    const char* name() const { return m_options.encipher ? "encrypt" : "decrypt"; }
    void report(const std::string& file, const std::string& message);
    int obtainKey(std::string& key);
    batch::Hooks hooks(int& status);

    const CipherOptions& m_options;
    ProgressLine m_progress;
    batch::CipherBatch m_batch;
};

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
        std::fprintf(stderr, "vlm %s: %s\n", name(), ioerror::describe(e, m_options.passFile).c_str());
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

// A script gets a line for every file not done, and status 1 unless the
// file was skipped on purpose (empty).
batch::Hooks CipherCommand::hooks(int& status)
{
    const std::vector<std::string>& files = m_options.files;
    batch::Hooks hooks;
    hooks.fileReached = [this, &files](std::size_t done, std::size_t total) {
        m_progress.start(nameOf(files[done - 1]), done, total);
    };
    hooks.withinFile = [this](std::uint64_t done, std::uint64_t total) {
        m_progress.update(done, total);
        return !terminal::interrupted();
    };
    hooks.confirmOverwrite = [this, &files, &status](std::size_t index, const std::string& output) {
        if (m_options.force) {
            return true;
        }
        report(files[index], output + " already exists (--force replaces it)");
        status = 1;
        return false;
    };
    hooks.skipped = [this, &files, &status](std::size_t index, batch::SkipReason reason, int error) {
        switch (reason) {
        case batch::SkipReason::Empty:
            report(files[index], "empty, skipped");
            return;
        case batch::SkipReason::NotCipherName:
            report(files[index], "not a .kqf file name");
            break;
        case batch::SkipReason::Unopenable:
            report(files[index], error == EINVAL ? "not a regular file" : std::strerror(error));
            break;
        }
        status = 1;
    };
    hooks.failed = [this, &files, &status](std::size_t index, const std::exception& error) {
        const auto* io = dynamic_cast<const EInOutError*>(&error);
        report(files[index], io != nullptr ? ioerror::describe(*io, files[index]) : error.what());
        status = 1;
        return true;
    };
    hooks.processed = [this, &files](std::size_t index, const std::string& output) {
        m_progress.clear();
        if (m_options.verbose) {
            std::printf("%s -> %s\n", files[index].c_str(), output.c_str());
            std::fflush(stdout);
        }
    };
    hooks.stopRequested = [] { return terminal::interrupted(); };
    return hooks;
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
    m_batch.setKey(key);
    secureWipe(key);
    m_batch.setOutputFolder(m_options.outputFolder);

    int status = 0;
    const batch::Outcome outcome = m_batch.run(m_options.files, hooks(status));
    m_progress.clear();
    if (outcome.interrupted) {
        report(m_options.files[outcome.processed + outcome.skipped + outcome.failed], "interrupted; no result written");
        return kInterruptedStatus;
    }
    if (outcome.stopped || terminal::interrupted()) {
        return kInterruptedStatus;
    }
    if (outcome.failure) {
        // The key itself was refused: no file could be done.
        return 1;
    }
    for (const std::string& input : outcome.cutShort) {
        report(input, "warning: damaged (cut short); its last bytes cannot be decrypted");
    }
    for (const std::string& output : outcome.suspicious) {
        std::fprintf(stderr, "vlm %s: %s: does not look like its kind; was the pass phrase right?\n", name(),
                     output.c_str());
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
