/*
 * Enciphers or deciphers a list of files one after another and reports progress through the
 * caller's hooks. run() counts the selected inputs and hands them in order to processOne(), which
 * settles the output name, asks before replacing, and turns exceptions into a step result and
 * entries in the shared Outcome. In between, runFile() picks the age code or the block cipher held
 * in m_cipher. Keys, folder and format have to be set before run(), and an input is offered for
 * recycling only after its output has passed the checks.
 */
#include "lib/batch/cipherbatch.h"

#include "base/einouterror.h"
#include "lib/batch/signature.h"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {

namespace {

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

// lstat does not follow links, so a link whose target is gone still counts as an existing output.
bool exists(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

// Ignores case, and wants at least one character before the extension, so that cutting it off
// never leaves an empty name.
bool endsWith(const std::string& name, std::string_view extension)
{
    const std::size_t n = extension.size();
    return name.size() > n && ::strcasecmp(name.c_str() + name.size() - n, std::string(extension).c_str()) == 0;
}

} // namespace

bool BeginsAsAge(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;   // the file run says why it cannot be read
    }
    std::array<std::uint8_t, kAgeMagicLength> first{};
    std::size_t got = 0;
    // read() may return fewer bytes than asked for, so it is repeated until the buffer is full; a
    // file that ends sooner is no age file.
    while (got < first.size()) {
        const ssize_t n = ::read(fd, first.data() + got, first.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += std::size_t(n);
    }
    ::close(fd);
    return got == first.size() && isAgeFile(first);
}

std::string_view ExtensionOf(Format format)
{
    return format == Format::Age ? kAgeExtension : kExtension;
}

// An empty result means the name is not one to decipher. When deciphering, either extension is
// taken whatever the format, since runFile() tells the formats apart by content.
std::string OutputName(Direction direction, const std::string& name, Format format)
{
    if (direction == Direction::Encipher) {
        return name + std::string(ExtensionOf(format));
    }
    // Both extensions have four characters.
    static_assert(kExtension.size() == kAgeExtension.size());
    if (!endsWith(name, kExtension) && !endsWith(name, kAgeExtension)) {
        return {};
    }
    return name.substr(0, name.size() - kExtension.size());
}

// 1 of 8 is 12.5 percent and gives (200 + 8) / 16 = 13. A total of zero counts as finished, which
// also avoids a division by zero.
int PercentDone(std::size_t done, std::size_t total)
{
    if (total == 0) {
        return 100;
    }
    // done / total * 100 with halves rounded upwards, in integers.
    return static_cast<int>((static_cast<std::uint64_t>(done) * 200 + total) / (2 * static_cast<std::uint64_t>(total)));
}

CipherBatch::CipherBatch(Direction direction)
    : m_direction(direction)
{
}

void CipherBatch::setOutputFolder(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    m_outputFolder = std::move(folder);
}

void CipherBatch::setAgePassPhrase(std::span<const std::uint8_t> passPhrase)
{
    // The writer was made with the former pass phrase; runFile() makes a new one when it is next
    // needed.
    m_ageWriter.reset();
    m_agePassPhrase.assign(reinterpret_cast<const char*>(passPhrase.data()), passPhrase.size());
}

AgeKeyCache& CipherBatch::ageCache()
{
    if (m_ageCache != nullptr) {
        return *m_ageCache;
    }
    if (!m_ownAgeCache) {
        m_ownAgeCache = std::make_unique<AgeKeyCache>();
    }
    return *m_ownAgeCache;
}

std::string CipherBatch::outputPathFor(const std::string& input) const
{
    const std::string name = OutputName(m_direction, nameOf(input), m_format);
    if (name.empty()) {
        return {};
    }
    return (m_outputFolder.empty() ? folderOf(input) : m_outputFolder) + name;
}

Outcome CipherBatch::run(const std::vector<std::string>& inputs, const Hooks& hooks)
{
    Outcome outcome;
    // Counted beforehand because fileReached needs the total from the first file on. isSelected
    // gets the index in inputs, while done counts selected files only.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!hooks.isSelected || hooks.isSelected(i)) {
            ++outcome.total;
        }
    }
    m_cipher.setProgressHandler(hooks.withinFile);

    std::size_t done = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (hooks.isSelected && !hooks.isSelected(i)) {
            continue;
        }
        // Asked only between files and not before the first, so a file under way is not cut off
        // here and one is tried in any case.
        if (done > 0 && hooks.stopRequested && hooks.stopRequested()) {
            outcome.stopped = true;
            break;
        }
        ++done;
        if (hooks.fileReached) {
            hooks.fileReached(done, outcome.total);
        }
        const Step step = processOne(i, inputs[i], hooks, outcome);
        if (step == Step::Interrupted) {
            outcome.interrupted = true;
            break;
        }
        if (step == Step::Failed && outcome.failure) {
            break;
        }
    }
    // The cipher outlives this run, the caller's progress hook may not.
    m_cipher.setProgressHandler({});
    m_ageWriter.reset();
    return outcome;
}

CipherBatch::Step CipherBatch::processOne(std::size_t index, const std::string& input, const Hooks& hooks,
                                          Outcome& outcome)
{
    const auto skip = [&](SkipReason reason, int error) {
        ++outcome.skipped;
        if (hooks.skipped) {
            hooks.skipped(index, reason, error);
        }
        return Step::Skipped;
    };

    const std::string output = outputPathFor(input);
    if (output.empty()) {
        return skip(SkipReason::NotCipherName, 0);
    }
    // An output that appears after this test is still never replaced: the
    // run refuses it unless the user agreed to replace one.
    bool replace = false;
    if (exists(output)) {
        if (!hooks.confirmOverwrite || !hooks.confirmOverwrite(index, output)) {
            // The refusal is counted but does not go to hooks.skipped. Without a confirmOverwrite
            // hook, an existing output is left alone.
            ++outcome.skipped;
            return Step::Skipped;
        }
        replace = true;
    }
    int error = 0;
    const std::int64_t size = FileSizeOf(input, &error);
    if (size <= 0) {
        return skip(size == 0 ? SkipReason::Empty : SkipReason::Unopenable, error);
    }

    bool authenticated = false;
    try {
        runFile(input, output, replace, hooks, authenticated);
    } catch (const ECipherCancelled&) {
        return Step::Interrupted;
    } catch (const std::exception& e) {
        if (const auto* age = dynamic_cast<const EAgeError*>(&e); age && age->error() == AgeError::WrongPassPhrase) {
            // Found from the header: nothing written; the input stays for
            // the right pass phrase.
            outcome.wrongPassPhrase.push_back(input);
            return skip(SkipReason::WrongPassPhrase, 0);
        }
        // EInOutError for the files; ECipherKeyError when no key is usable,
        // which no later file would change.
        ++outcome.failed;
        const bool keyError = dynamic_cast<const ECipherKeyError*>(&e) != nullptr;
        // The hook decides whether the batch goes on: true leaves failure empty, and run() takes
        // the next file. A key error, or no hook, ends the batch without asking.
        if (keyError || !hooks.failed || !hooks.failed(index, e)) {
            outcome.failure = std::current_exception();
        }
        return Step::Failed;
    }
    ++outcome.processed;
    // Only the legacy format comes in whole blocks; an age file's length is
    // its own.
    if (m_direction == Direction::Decipher && !authenticated
        && size % static_cast<std::int64_t>(m_cipher.BlockSize()) != 0) {
        // With 8-byte blocks, a 20-byte input leaves 4 over. This is only noted; the steps below
        // still run.
        outcome.cutShort.push_back(input);
    }
    // Reached only on success, so skipped and failed files stay selected for another run.
    if (hooks.deselect) {
        hooks.deselect(index);
    }
    if (hooks.processed) {
        hooks.processed(index, output);
    }
    // An age file that opened is the one enciphered: its kind needs no guess.
    if (m_direction == Direction::Decipher && !authenticated && CheckFileSignature(output) == SignatureCheck::Differs) {
        // Most likely the wrong pass phrase: keep the enciphered input.
        outcome.suspicious.push_back(output);
        return Step::Done;
    }
    // The file run has put the output and its name on disk by now, so a
    // crash right after the input goes cannot lose both.
    if (hooks.recycle && hooks.recycle(input)) {
        ++outcome.recycled;
    }
    return Step::Done;
}

void CipherBatch::runFile(const std::string& input, const std::string& output, bool replace, const Hooks& hooks,
                          bool& authenticated)
{
    const auto agePassPhrase = std::span(reinterpret_cast<const std::uint8_t*>(m_agePassPhrase.data()),
                                         m_agePassPhrase.size());
    if (m_direction == Direction::Encipher && m_format == Format::Age) {
        // The writer is kept for the following files until run() drops it at its end.
        if (!m_ageWriter) {
            m_ageWriter = std::make_unique<AgeWriter>(agePassPhrase, m_ageWorkFactor, &ageCache());
        }
        m_ageWriter->encipherFile(input, output, replace, hooks.withinFile);
        return;
    }
    if (m_direction == Direction::Decipher) {
        // Content decides before the name, so an age file under the other extension is still read
        // as one.
        if (BeginsAsAge(input)) {
            decipherAgeFile(input, output, agePassPhrase, ageCache(), replace, hooks.withinFile);
            // Set only once the whole file has been deciphered; processOne() then leaves out the
            // block length and signature tests.
            authenticated = true;
            return;
        }
        if (endsWith(input, kAgeExtension)) {
            // Named as age but not beginning as such: passed on, the legacy cipher would turn it
            // into meaningless bytes instead of an error.
            throw EAgeError(AgeError::Damaged);
        }
    }
    // The key is not set here: m_cipher must hold one before run(), and a key error ends the
    // batch.
    m_cipher.setInputType(TSourceType::SourceFile);
    m_cipher.setCipherMode(TCipherMode::ECBMode);
    m_cipher.setInputFilePath(input);
    m_cipher.setOutputFilePath(output);
    m_cipher.setReplaceOutput(replace);
    if (m_direction == Direction::Encipher) {
        m_cipher.EncipherData(false);
    } else {
        m_cipher.DecipherData(false);
    }
}

} // namespace batch
