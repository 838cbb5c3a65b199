// vlm encrypt and vlm decrypt: the program's file format and key bytes, or
// age files under the pass phrase, for scripts and for people at a terminal.

#include "base/einouterror.h"
#include "base/wipe.h"
#include "cli/cipher_options.h"
#include "cli/commands.h"
#include "cli/ioerror.h"
#include "cli/passphrase.h"
#include "cli/progress.h"
#include "cli/terminal.h"
#include "cli/vlmtexts.h"
#include "crypto/agefile.h"
#include "crypto/secretmemory.h"
#include "lib/batch/cipherbatch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include <strings.h>

namespace {

// 128 plus 2, the number of SIGINT: the status a shell reports for a command ended by Ctrl-C, so
// scripts can tell an interrupt from a failure (1).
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
    const char* label() const { return m_options.encipher ? "vlm encrypt" : "vlm decrypt"; }
    void report(const std::string& file, const std::string& message);
    int usePassPhrase(passphrase::PassPhraseForms& forms);
    batch::Hooks hooks(int& status);

    // A reference, not a copy: the caller's options must outlive this object, and the hooks refer
    // to the file list inside them too.
    const CipherOptions& m_options;
    ProgressLine m_progress;
    batch::CipherBatch m_batch;
};

// The table text itself is the printf format, so it must hold exactly one %s for detail. A result
// longer than 4095 bytes is cut, not overrun.
std::string format(VlmText text, const std::string& detail)
{
    char line[4096];
    std::snprintf(line, sizeof line, vlmText(text), detail.c_str());
    return line;
}

// "a/b.txt" gives "b.txt"; a path without a slash comes back whole, and one ending in a slash
// gives an empty name.
std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool hasAgeName(const std::string& path)
{
    const std::string_view extension = batch::kAgeExtension;
    // The size test comes first so that the pointer cannot start before the string. It is strict:
    // "x.AGE" counts, but a file called just ".age" does not. The length comes from kAgeExtension
    // and the text from the literal, so both must change together.
    return path.size() > extension.size() && ::strcasecmp(path.c_str() + path.size() - extension.size(), ".age") == 0;
}

void CipherCommand::report(const std::string& file, const std::string& message)
{
    // The progress line shares standard error with the message, so it has to go before the message
    // is written.
    m_progress.clear();
    std::fprintf(stderr, "%s: %s: %s\n", label(), file.c_str(), message.c_str());
}

// A script gets a line for every file not done, and status 1 unless the
// file was skipped on purpose (empty).
batch::Hooks CipherCommand::hooks(int& status)
{
    // The hooks keep references to this list, to status and to this object, so they may be used
    // only while run() is still active.
    const std::vector<std::string>& files = m_options.files;
    batch::Hooks hooks;
    // done counts from 1 here: the first file arrives as 1 and is files[0].
    hooks.fileReached = [this, &files](std::size_t done, std::size_t total) {
        m_progress.start(nameOf(files[done - 1]), done, total);
    };
    hooks.withinFile = [this](std::uint64_t done, std::uint64_t total) {
        m_progress.update(done, total);
        // False once an interrupt was caught; stopRequested below reads the same flag in the
        // opposite sense.
        return !terminal::interrupted();
    };
    // Nobody is asked, even at a terminal: without the force option an existing output is refused,
    // reported and counted in the exit status.
    hooks.confirmOverwrite = [this, &files, &status](std::size_t index, const std::string& output) {
        if (m_options.force) {
            return true;
        }
        report(files[index], format(VlmText::AlreadyExists, output));
        status = 1;
        return false;
    };
    hooks.skipped = [this, &files, &status](std::size_t index, batch::SkipReason reason, int error) {
        switch (reason) {
        case batch::SkipReason::Empty:
            report(files[index], vlmText(VlmText::EmptySkipped));
            // Returns instead of breaking out, so an empty file leaves status as it was; the other
            // reasons fall through to the 1 below.
            return;
        case batch::SkipReason::NotCipherName:
            report(files[index], vlmText(VlmText::NotCipherName));
            break;
        case batch::SkipReason::Unopenable:
            // EINVAL is taken to mean something other than a regular file; any other code is put
            // in the system's words.
            report(files[index], error == EINVAL ? vlmText(VlmText::NotRegularFile) : std::strerror(error));
            break;
        case batch::SkipReason::WrongPassPhrase:
            report(files[index], vlmText(VlmText::WrongPassPhrase));
            break;
        }
        status = 1;
    };
    hooks.failed = [this, &files, &status](std::size_t index, const std::exception& error) {
        // The kind of error decides the wording: an I/O error is described with its path, damaged
        // age data gets the table's text, and the rest speak through what().
        const auto* io = dynamic_cast<const EInOutError*>(&error);
        const auto* age = dynamic_cast<const EAgeError*>(&error);
        if (io != nullptr) {
            report(files[index], ioerror::describe(*io, files[index]));
        } else {
            report(files[index], age != nullptr && age->error() == AgeError::Damaged ? vlmText(VlmText::DamagedFile)
                                                                                     : error.what());
        }
        status = 1;
        return true;
    };
    hooks.processed = [this, &files](std::size_t index, const std::string& output) {
        m_progress.clear();
        if (m_options.verbose) {
            std::printf("%s -> %s\n", files[index].c_str(), output.c_str());
            // Flushed for each file so that a reader on a pipe sees the line at once, and in step
            // with messages on standard error.
            std::fflush(stdout);
        }
    };
    hooks.stopRequested = [] { return terminal::interrupted(); };
    return hooks;
}

// Hands the batch the forms of the pass phrase its files need; a form that
// cannot be used ends the run only when a file needs it (a pass phrase
// outside Windows-1252 still opens age files).
int CipherCommand::usePassPhrase(passphrase::PassPhraseForms& forms)
{
    bool legacy = false;
    bool age = false;
    if (m_options.encipher) {
        legacy = m_options.format == batch::Format::Kqf;
        age = !legacy;
    } else {
        // Deciphering goes by content first, then by name. The whole list is scanned because a
        // mixed one, say a.age with its header and b.kqf, needs both forms of the pass phrase.
        for (const std::string& file : m_options.files) {
            if (batch::BeginsAsAge(file)) {
                age = true;
            } else if (!hasAgeName(file)) {
                legacy = true;   // an age name without the age header is refused as damaged, keyless
            }
        }
    }
    // With both forms needed, the legacy problem is told first; if there is none, the age form's
    // is looked at. For example, legacy and age true, legacyProblem empty and utf8Problem set
    // selects utf8Problem.
    const std::string& problem = legacy && !forms.legacyProblem.empty() ? forms.legacyProblem
                                 : age                                  ? forms.utf8Problem
                                                                        : forms.legacyProblem;
    // When neither form is needed, no problem stops the run, and the batch is left to refuse the
    // files one by one.
    if ((legacy || age) && !problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", label(), problem.c_str());
        return 1;
    }
    // Reached with a legacy problem only when no file needs that form; the batch then gets no
    // legacy key.
    if (forms.legacyProblem.empty()) {
        m_batch.setKey(forms.legacyKey);
    }
    // The span only views forms.utf8, which run() wipes right after this returns, so nothing may
    // read through it later.
    m_batch.setAgePassPhrase(std::span(reinterpret_cast<const std::uint8_t*>(forms.utf8.data()), forms.utf8.size()));
    return 0;
}

int CipherCommand::run()
{
    // Comes before the pass phrase and the batch, since the hooks and the checks after the batch
    // depend on the flag it feeds.
    terminal::catchInterrupts();
    const passphrase::KeyUse use = m_options.encipher ? passphrase::KeyUse::Encipher : passphrase::KeyUse::Decipher;
    {
        passphrase::PassPhraseForms forms;
        int status = passphrase::obtainPassPhraseForms(use, m_options.passFile, label(), forms);
        if (status == 0) {
            status = usePassPhrase(forms);
        }
        // Wiped before status is tested, so that the early return leaves no pass phrase behind
        // either.
        secureWipe(forms.legacyKey);
        secureWipe(forms.utf8);
        if (status != 0) {
            return status;
        }
    }
    m_batch.setFormat(m_options.format);
    m_batch.setOutputFolder(m_options.outputFolder);

    int status = 0;
    // The hooks write into this status while the batch runs, so it is final only after the call.
    const batch::Outcome outcome = m_batch.run(m_options.files, hooks(status));
    m_progress.clear();
    if (outcome.interrupted) {
        // The files already dealt with add up to the index of the one cut off: 2 processed, 1
        // skipped and 0 failed point at files[3], the fourth.
        report(m_options.files[outcome.processed + outcome.skipped + outcome.failed],
               vlmText(VlmText::InterruptedNoResult));
        return kInterruptedStatus;
    }
    // A stop between files has no file to name. The flag is read again to catch an interrupt that
    // came after the batch's last look.
    if (outcome.stopped || terminal::interrupted()) {
        return kInterruptedStatus;
    }
    if (outcome.failure) {
        // The key itself was refused: no file could be done.
        return 1;
    }
    // These warnings and the ones below leave status alone: the output was written, so a run with
    // nothing worse still returns 0. The first list names inputs, the second outputs.
    for (const std::string& input : outcome.cutShort) {
        report(input, "warning: damaged (cut short); its last bytes cannot be decrypted");
    }
    for (const std::string& output : outcome.suspicious) {
        report(output, vlmText(VlmText::LooksWrong));
    }
    return status;
}

int runCipher(bool encipher, int argc, char** argv)
{
    CipherOptions options;
    if (const std::optional<int> status = parseCipherOptions(encipher, argc, argv, options)) {
        return *status;
    }
    // command refers to options, so options is declared first and destroyed last.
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
