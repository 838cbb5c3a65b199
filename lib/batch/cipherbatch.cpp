#include "lib/batch/cipherbatch.h"

#include "base/einouterror.h"
#include "lib/batch/signature.h"

#include <strings.h>
#include <sys/stat.h>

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

bool exists(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

std::string OutputName(Direction direction, const std::string& name)
{
    if (direction == Direction::Encipher) {
        return name + std::string(kExtension);
    }
    const std::size_t n = kExtension.size();
    if (name.size() <= n || ::strcasecmp(name.c_str() + name.size() - n, std::string(kExtension).c_str()) != 0) {
        return {};
    }
    return name.substr(0, name.size() - n);
}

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

std::string CipherBatch::outputPathFor(const std::string& input) const
{
    const std::string name = OutputName(m_direction, nameOf(input));
    if (name.empty()) {
        return {};
    }
    return (m_outputFolder.empty() ? folderOf(input) : m_outputFolder) + name;
}

Outcome CipherBatch::run(const std::vector<std::string>& inputs, const Hooks& hooks)
{
    Outcome outcome;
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
    m_cipher.setProgressHandler({});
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

    m_cipher.setInputType(TSourceType::SourceFile);
    m_cipher.setCipherMode(TCipherMode::ECBMode);
    m_cipher.setInputFilePath(input);
    m_cipher.setOutputFilePath(output);
    m_cipher.setReplaceOutput(replace);
    try {
        if (m_direction == Direction::Encipher) {
            m_cipher.EncipherData(false);
        } else {
            m_cipher.DecipherData(false);
        }
    } catch (const ECipherCancelled&) {
        return Step::Interrupted;
    } catch (const std::exception& e) {
        // EInOutError for the files; ECipherKeyError when no key is usable,
        // which no later file would change.
        ++outcome.failed;
        const bool keyError = dynamic_cast<const ECipherKeyError*>(&e) != nullptr;
        if (keyError || !hooks.failed || !hooks.failed(index, e)) {
            outcome.failure = std::current_exception();
        }
        return Step::Failed;
    }
    ++outcome.processed;
    if (m_direction == Direction::Decipher && size % static_cast<std::int64_t>(m_cipher.BlockSize()) != 0) {
        outcome.cutShort.push_back(input);
    }
    if (hooks.deselect) {
        hooks.deselect(index);
    }
    if (hooks.processed) {
        hooks.processed(index, output);
    }
    if (m_direction == Direction::Decipher && CheckFileSignature(output) == SignatureCheck::Differs) {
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

} // namespace batch
