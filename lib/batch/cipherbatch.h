#pragma once

#include "crypto/agefile.h"
#include "crypto/agekeycache.h"
#include "crypto/blowunit.h"
#include "crypto/secretmemory.h"
#include "lib/batch/filesize.h"
#include "resources/constants.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One encipher or decipher batch over a list of files: the output names, the
// files skipped (empty, unopenable, a name that cannot be deciphered), the
// existing outputs replaced only when the caller agrees, one file run per
// input (written under a temporary name and renamed into place), and the
// recycling of inputs whose output is safely on disk. The questions and the
// progress reach the caller through Hooks, so the window and vlm share it.
namespace batch {

enum class Direction {
    Encipher,
    Decipher,
};

// The format new enciphered files are written in: the program's own
// (".kqf", read by every copy of it) or age v1 under the pass phrase.
enum class Format {
    Kqf,
    Age,
};

inline constexpr std::string_view kExtension = kEncipheredExtension;
inline constexpr std::string_view kAgeExtension = ".age";

// The extension new files of a format are named with.
std::string_view ExtensionOf(Format format);

// The output's file name for an input's file name: the format's extension
// appended, or the last four characters removed. Empty when a name cannot
// be deciphered: it ends in neither ".kqf" nor ".age" (any letter case) or
// holds nothing else.
std::string OutputName(Direction direction, const std::string& name, Format format = Format::Kqf);

// done of total as a whole percentage, halves rounded upwards.
int PercentDone(std::size_t done, std::size_t total);

// Whether the file at path begins as an age file (the content decides the
// format, not the name). False when it cannot be read.
bool BeginsAsAge(const std::string& path);

enum class SkipReason {
    NotCipherName,   // decipher: the name does not end in an enciphered extension
    Empty,
    Unopenable,      // error holds the reason
    WrongPassPhrase, // decipher: an age file the pass phrase does not open
};

struct Hooks {
    // Whether the index-th input is to be processed, read when the loop
    // reaches it; absent: every input.
    std::function<bool(std::size_t index)> isSelected;
    // After an input has been processed.
    std::function<void(std::size_t index)> deselect;
    // Before each selected input: done of total reached, counting this one.
    std::function<void(std::size_t done, std::size_t total)> fileReached;
    // Within one file run; false interrupts the run, which leaves no output.
    std::function<bool(std::uint64_t done, std::uint64_t total)> withinFile;
    // An output exists: true replaces it; absent: never replaced.
    std::function<bool(std::size_t index, const std::string& output)> confirmOverwrite;
    std::function<void(std::size_t index, SkipReason reason, int error)> skipped;
    // A file run failed (read or write error, output not creatable): true
    // goes on with the next input; absent: the batch ends there.
    std::function<bool(std::size_t index, const std::exception& error)> failed;
    std::function<void(std::size_t index, const std::string& output)> processed;
    // Asked between files; true ends the batch before the next file.
    std::function<bool()> stopRequested;
    // Sends a processed input to the trash; absent: inputs stay.
    std::function<bool(const std::string& input)> recycle;
};

struct Outcome {
    std::size_t total = 0;       // selected when the batch started
    std::size_t processed = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    std::size_t recycled = 0;
    bool stopped = false;        // stopRequested said so between files
    bool interrupted = false;    // withinFile stopped a run
    // Deciphered outputs whose first bytes lack the signature of their kind,
    // as after a wrong pass phrase; their inputs were not recycled.
    std::vector<std::string> suspicious;
    // Deciphered inputs whose length is not a whole number of blocks: cut
    // short, their last block deciphered completed with zero bytes.
    std::vector<std::string> cutShort;
    // Age inputs the pass phrase does not open: nothing written, kept.
    std::vector<std::string> wrongPassPhrase;
    // The failure that ended the batch, when the failed hook did not go on.
    std::exception_ptr failure;
};

class CipherBatch {
public:
    explicit CipherBatch(Direction direction);

    // Key bytes of ".kqf" files (Windows-1252); the cipher keeps its own
    // copy, wiped when it goes.
    void setKey(std::string_view key) { m_cipher.setKey(key); }
    // The pass phrase's bytes for age files (UTF-8), kept in secret memory.
    void setAgePassPhrase(std::span<const std::uint8_t> passPhrase);

    // The format new files are written in; ".kqf" unless told.
    void setFormat(Format format) { m_format = format; }
    // The work factor of age files written (tests use small ones).
    void setAgeWorkFactor(int workFactor) { m_ageWorkFactor = workFactor; }
    // Where derived age keys are kept: the caller's cache, so that the files
    // of a batch open again without deriving; absent, one of the batch's own.
    void setAgeKeyCache(AgeKeyCache* cache) { m_ageCache = cache; }

    // Where outputs go; empty puts each beside its input.
    void setOutputFolder(std::string folder);

    // The output path for an input path; empty when the name cannot be
    // deciphered.
    std::string outputPathFor(const std::string& input) const;

    // Runs over inputs in order; the inputs are paths (bare names resolve
    // against the current directory).
    Outcome run(const std::vector<std::string>& inputs, const Hooks& hooks);

private:
    enum class Step { Done, Skipped, Failed, Interrupted };
    Step processOne(std::size_t index, const std::string& input, const Hooks& hooks, Outcome& outcome);
    // One file run in the format the input or the setting asks for; raises
    // as the cipher library does.
    void runFile(const std::string& input, const std::string& output, bool replace, const Hooks& hooks,
                 bool& authenticated);
    AgeKeyCache& ageCache();

    Direction m_direction;
    Format m_format = Format::Kqf;
    std::string m_outputFolder;
    TBlowFish m_cipher;
    SecretString m_agePassPhrase;
    int m_ageWorkFactor = kAgeDefaultWorkFactor;
    AgeKeyCache* m_ageCache = nullptr;
    std::unique_ptr<AgeKeyCache> m_ownAgeCache;
    std::unique_ptr<AgeWriter> m_ageWriter;
};

} // namespace batch
