/*
 * Writes and reads pass-phrase age files, on disk or in memory, on top of the agefmt primitives.
 * Writing draws a random file key, wraps it in a header and enciphers the payload under it.
 * Reading runs the other way: openHeader must yield the file key before any payload is touched,
 * and afterHeader then feeds the payload from the bytes already read and the rest of the file.
 * Output files are staged and committed as the last step, so an exception on the way leaves
 * nothing under the final name.
 */
#include "crypto/agefile.h"

#include "base/wipe.h"
#include "crypto/ageformat.h"
#include "crypto/agekeycache.h"
#include "crypto/cipherfile.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <string_view>

namespace {

using agefmt::kFileKeySize;
using agefmt::kKeySize;

constexpr std::string_view kArmorBegin = "-----BEGIN AGE ENCRYPTED FILE-----";

std::span<std::uint8_t, kKeySize> keyOf(SecretBuffer& buffer)
{
    return std::span<std::uint8_t, kKeySize>(buffer.data(), kKeySize);
}

std::span<std::uint8_t, kFileKeySize> fileKeyOf(SecretBuffer& buffer)
{
    return std::span<std::uint8_t, kFileKeySize>(buffer.data(), kFileKeySize);
}

// The file key of the file whose first bytes (its header at least, or all
// of kMaxHeaderSize) are given, once the header's MAC checked out.
SecretBuffer openHeader(std::span<const std::uint8_t> head, std::span<const std::uint8_t> passPhrase,
                        AgeKeyCache& cache, std::size_t& headerLength)
{
    // Checked before parsing, because an armored file lacks the version line and parseHeader would
    // report it as NotAgeFile.
    if (isArmoredAgeFile(head)) {
        throw EAgeError(AgeError::Armored);
    }
    const agefmt::Header header = agefmt::parseHeader(head);
    // Refuses other recipients and work factors over 22 before the costly key derivation below can
    // start.
    const agefmt::ScryptStanza stanza = agefmt::scryptStanzaOf(header);
    SecretBuffer wrappingKey(kKeySize);
    cache.wrappingKey(passPhrase, stanza.salt, stanza.workFactor, keyOf(wrappingKey));
    SecretBuffer fileKey(kFileKeySize);
    if (!agefmt::unwrapFileKey(keyOf(wrappingKey), stanza, fileKeyOf(fileKey))) {
        throw EAgeError(AgeError::WrongPassPhrase);
    }
    // The wrapped key has opened by now, so the pass phrase was right and a mismatch means that
    // the header was changed.
    if (!agefmt::headerMacMatches(header, head, fileKeyOf(fileKey))) {
        throw EAgeError(AgeError::Damaged);
    }
    headerLength = header.length;
    return fileKey;
}

// The first bytes of a file, where its header must be.
std::vector<std::uint8_t> readHead(CipherInputFile& input)
{
    std::vector<std::uint8_t> head(agefmt::kMaxHeaderSize);
    // A file shorter than kMaxHeaderSize leaves a shorter head, which then holds the payload as
    // well.
    head.resize(input.readFully(head.data(), head.size()));
    return head;
}

// Reads the rest of the head after the header, then the file.
agefmt::ReadFully afterHeader(std::span<const std::uint8_t> head, std::size_t& offset, CipherInputFile* input)
{
    // The closure keeps a view of head and a reference to offset, so both must outlive it. With a
    // head of 65536 bytes and a header of 150, a first read of 16 bytes copies from 150 and moves
    // offset to 166. Once the head is used up, reads go on in the input, which already stands just
    // behind it.
    return [head, &offset, input](std::uint8_t* buffer, std::size_t capacity) {
        const std::size_t fromHead = std::min(capacity, head.size() - offset);
        if (fromHead != 0) {
            std::memcpy(buffer, head.data() + offset, fromHead);
        }
        offset += fromHead;
        std::size_t count = fromHead;
        // A null input means that the head is the whole file, so a short count marks the end.
        if (count < capacity && input != nullptr) {
            count += input->readFully(buffer + count, capacity - count);
        }
        return count;
    };
}

// The plaintext's length in a file of this size after its header, when the
// file is whole (more chunks than that never check out).
std::uint64_t plaintextSize(std::uint64_t payloadSize)
{
    // The shortest whole payload is a nonce and the tag of one empty chunk, 32 bytes. Less than
    // that would make the subtractions below wrap around.
    if (payloadSize < agefmt::kNonceSize + agefmt::kTagSize) {
        return 0;
    }
    const std::uint64_t sealed = payloadSize - agefmt::kNonceSize;
    // Rounds up, as the last chunk may be short. A payload of 100048 bytes leaves 100032 sealed,
    // which makes 2 chunks and, less two tags of 16, 100000 bytes of plaintext.
    const std::uint64_t chunks = (sealed + agefmt::kSealedChunkSize - 1) / agefmt::kSealedChunkSize;
    return sealed - chunks * agefmt::kTagSize;
}

DecipheredFile decipherToMemory(std::span<const std::uint8_t, kFileKeySize> fileKey, const agefmt::ReadFully& read,
                                std::uint64_t expected, std::uint64_t limit)
{
    DecipheredFile result;
    // The expected size only sets the first allocation; what is really read decides the length.
    std::size_t capacity = static_cast<std::size_t>(std::min(expected, limit));
    result.bytes = SecretBuffer(std::max<std::size_t>(capacity, 1));
    agefmt::decipherPayload(fileKey, read, [&](std::span<const std::uint8_t> plain) {
        // Cannot wrap around, since kept never exceeds the room and the length so stays within the
        // limit.
        const std::uint64_t room = limit - result.length;
        const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(plain.size(), room));
        if (result.length + kept > capacity) {
            // Longer than its size said: the file grows while it is read.
            // Room for the rest, up to the limit.
            capacity = static_cast<std::size_t>(std::min<std::uint64_t>(limit, std::max<std::uint64_t>(
                                                    2 * std::uint64_t(capacity), result.length + kept)));
            // Doubling keeps the number of copies low. The other operand of the max covers a
            // capacity of 0, which doubling would leave at 0.
            SecretBuffer larger(std::max<std::size_t>(capacity, 1));
            std::memcpy(larger.data(), result.bytes.data(), result.length);
            result.bytes = std::move(larger);
        }
        std::memcpy(result.bytes.data() + result.length, plain.data(), kept);
        result.length += kept;
        // A plaintext of exactly limit bytes is kept whole, so cut stays false and reading goes on
        // to check the file's end.
        if (kept < plain.size()) {
            result.cut = true;
            return false;
        }
        return true;
    });
    return result;
}

} // namespace

const char* describe(AgeError error)
{
    switch (error) {
    case AgeError::NotAgeFile:
        return "not an age file";
    case AgeError::Armored:
        return "an armored age file (text form), which is not read";
    case AgeError::PublicKeyRecipients:
        return "made for public-key recipients, not for a pass phrase";
    case AgeError::WrongPassPhrase:
        return "wrong pass phrase";
    case AgeError::WorkFactorTooHigh:
        return "work factor too high";
    case AgeError::Damaged:
        return "damaged or changed";
    }
    return "unknown age error";
}

bool isAgeFile(std::span<const std::uint8_t> firstBytes)
{
    // The length test comes first because std::equal would read 22 bytes whatever the span holds.
    return firstBytes.size() >= kAgeMagicLength
           && std::equal(agefmt::kVersionLine.begin(), agefmt::kVersionLine.end(), firstBytes.begin());
}

bool isArmoredAgeFile(std::span<const std::uint8_t> firstBytes)
{
    const auto text = std::find_if(firstBytes.begin(), firstBytes.end(), [](std::uint8_t c) {
        return c != ' ' && c != '\t' && c != '\r' && c != '\n';
    });
    // Measures what is left after the white space, so an empty or all-blank input counts 0 and is
    // never compared.
    return std::size_t(firstBytes.end() - text) >= kArmorBegin.size()
           && std::equal(kArmorBegin.begin(), kArmorBegin.end(), text);
}

// Copies the pass phrase, so the caller's bytes may go afterwards; the cache is only pointed to
// and must outlive the writer. The buffer holds at least one byte even for an empty pass phrase,
// which is why the true length is kept beside it.
AgeWriter::AgeWriter(std::span<const std::uint8_t> passPhrase, int workFactor, AgeKeyCache* cache)
    : m_passPhrase(std::max<std::size_t>(passPhrase.size(), 1))
    , m_passPhraseLength(passPhrase.size())
    , m_workFactor(workFactor)
    , m_cache(cache)
{
    if (workFactor < 1 || workFactor > kAgeMaxWorkFactor) {
        throw std::invalid_argument("age work factor out of range");
    }
    std::copy(passPhrase.begin(), passPhrase.end(), m_passPhrase.data());
}

AgeWriter::~AgeWriter() = default;

namespace {

// The header that wraps a fresh file key under a fresh salt.
std::string headerFor(std::span<const std::uint8_t> passPhrase, int workFactor, AgeKeyCache* cache,
                      std::span<const std::uint8_t, kFileKeySize> fileKey)
{
    agefmt::ScryptStanza stanza;
    stanza.workFactor = workFactor;
    agefmt::randomBytes(stanza.salt);
    SecretBuffer wrappingKey(kKeySize);
    deriveAgeWrappingKey(passPhrase, stanza.salt, workFactor, keyOf(wrappingKey));
    if (cache != nullptr) {
        cache->insert(passPhrase, stanza.salt, workFactor, keyOf(wrappingKey));
    }
    // The nonce can be fixed because the salt drawn above is new, so this wrapping key seals a
    // single file key.
    static constexpr std::array<std::uint8_t, 12> kZeroNonce{};
    agefmt::ChaChaPoly wrap(keyOf(wrappingKey));
    wrap.seal(kZeroNonce, fileKey, stanza.wrappedKey.data());
    return agefmt::formatHeader(stanza, fileKey);
}

// Every header of one work factor has the same length: the salt, the
// wrapped key and the MAC are of fixed sizes.
std::size_t headerLength(int workFactor)
{
    // Salt and wrapped key stay zero, as only the length counts. The work factor must be the real
    // one: it is written in decimal, so 9 takes a byte less than 18.
    agefmt::ScryptStanza stanza;
    stanza.workFactor = workFactor;
    const std::array<std::uint8_t, kFileKeySize> anyKey{};
    return agefmt::formatHeader(stanza, anyKey).size();
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

void AgeWriter::encipherFile(const std::string& input, const std::string& output, bool replaceExisting,
                             const AgeProgress& progress)
{
    CipherInputFile in(input);
    const std::uint64_t total = in.size();
    // Asked before the output is staged, so a run cancelled here has created nothing.
    if (progress && !progress(0, total)) {
        throw ECipherCancelled("cancelled");
    }
    SecretBuffer fileKey(kFileKeySize);
    agefmt::randomBytes(fileKeyOf(fileKey));
    StagedOutputFile out(output, replaceExisting);
    // The payload needs only the file key: it is enciphered while another
    // thread derives the wrapping key (about a second of scrypt), and the
    // header goes in front when both are done.
    const std::size_t reserved = headerLength(m_workFactor);
    // Must come before the first payload write, so that the payload lands behind the gap left for
    // the header.
    out.reserveStart(reserved);
    // The launch policy forces a real thread; a deferred task would derive only at get(). The task
    // refers to fileKey, which both threads read and neither changes from here on.
    std::future<std::string> header = std::async(std::launch::async, [this, &fileKey] {
        return headerFor({m_passPhrase.data(), m_passPhraseLength}, m_workFactor, m_cache, fileKeyOf(fileKey));
    });
    bool finished = false;
    try {
        finished = agefmt::encipherPayload(
            fileKeyOf(fileKey),
            [&in](std::uint8_t* buffer, std::size_t capacity) { return in.readFully(buffer, capacity); },
            [&out](std::span<const std::uint8_t> bytes) { out.writeAll(bytes.data(), bytes.size()); },
            [&](std::uint64_t done) { return !progress || progress(done, total); }, agefmt::Threads::Two);
    } catch (...) {
        // The derivation holds the file key: it ends before the key goes.
        header.wait();
        throw;
    }
    // Waits for the derivation even after a cancelled payload, and raises again whatever the other
    // thread threw.
    const std::string text = header.get();
    if (!finished) {
        throw ECipherCancelled("cancelled");
    }
    // The text must fill the reserved gap exactly, which holds because both lengths come from
    // formatHeader with the same work factor.
    out.fillStart(bytesOf(text).data(), text.size());
    out.commit();
}

std::vector<std::uint8_t> AgeWriter::encipher(std::span<const std::uint8_t> plaintext)
{
    SecretBuffer fileKey(kFileKeySize);
    agefmt::randomBytes(fileKeyOf(fileKey));
    const std::string header = headerFor({m_passPhrase.data(), m_passPhraseLength}, m_workFactor, m_cache,
                                         fileKeyOf(fileKey));
    std::vector<std::uint8_t> file(header.begin(), header.end());
    std::size_t offset = 0;
    agefmt::encipherPayload(
        fileKeyOf(fileKey),
        [&](std::uint8_t* buffer, std::size_t capacity) {
            // Gives 0 once the plaintext is used up, which ends the payload; an empty plaintext
            // gives 0 at once.
            const std::size_t count = std::min(capacity, plaintext.size() - offset);
            if (count != 0) {
                std::memcpy(buffer, plaintext.data() + offset, count);
            }
            offset += count;
            return count;
        },
        [&file](std::span<const std::uint8_t> bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); });
    return file;
}

void decipherAgeFile(const std::string& input, const std::string& output, std::span<const std::uint8_t> passPhrase,
                     AgeKeyCache& cache, bool replaceExisting, const AgeProgress& progress)
{
    CipherInputFile in(input);
    const std::uint64_t total = in.size();
    const std::vector<std::uint8_t> head = readHead(in);
    std::size_t offset = 0;
    // offset comes back as the header's length, the place where the payload's nonce starts.
    SecretBuffer fileKey = openHeader(head, passPhrase, cache, offset);
    // Plaintext is for its owner's eyes only. Made only now: a refused
    // header touches nothing.
    StagedOutputFile out(output, replaceExisting, 0600);
    // A copy is needed because afterHeader moves offset on while the payload is read.
    const std::uint64_t headerLength = offset;
    bool cancelled = progress && !progress(headerLength, total);
    if (!cancelled) {
        agefmt::decipherPayload(
            fileKeyOf(fileKey), afterHeader(head, offset, &in),
            [&out](std::span<const std::uint8_t> plain) {
                out.writeAll(plain.data(), plain.size());
                return true;
            },
            [&](std::uint64_t done) {
                // done counts payload bytes only, so the header is added to reach the file's
                // total. The answer is remembered because decipherPayload returns normally when
                // stopped.
                cancelled = progress && !progress(headerLength + done, total);
                return !cancelled;
            },
            agefmt::Threads::Two);
    }
    // Must come before the commit, or a partial plaintext would get the final name.
    if (cancelled) {
        throw ECipherCancelled("cancelled");
    }
    out.commit();
}

DecipheredFile decipherAgeFileToMemory(const std::string& path, std::span<const std::uint8_t> passPhrase,
                                       AgeKeyCache& cache, std::uint64_t limit)
{
    CipherInputFile in(path);
    const std::vector<std::uint8_t> head = readHead(in);
    std::size_t offset = 0;
    SecretBuffer fileKey = openHeader(head, passPhrase, cache, offset);
    // The size is asked again after the head was read, so the guard keeps a file that shrank
    // meanwhile from wrapping the difference around.
    const std::uint64_t payload = in.size() > offset ? in.size() - offset : 0;
    return decipherToMemory(fileKeyOf(fileKey), afterHeader(head, offset, &in), plaintextSize(payload), limit);
}

// Works through openHeader's use of the cache; the file key it returns is dropped at once.
void deriveAgeFileKey(const std::string& path, std::span<const std::uint8_t> passPhrase, AgeKeyCache& cache)
{
    CipherInputFile in(path);
    const std::vector<std::uint8_t> head = readHead(in);
    std::size_t offset = 0;
    // The header's MAC is checked too: a pass phrase that does not open the
    // file is found here as it would be later.
    openHeader(head, passPhrase, cache, offset);
}

DecipheredFile decipherAge(std::span<const std::uint8_t> file, std::span<const std::uint8_t> passPhrase,
                           AgeKeyCache& cache, std::uint64_t limit)
{
    std::size_t offset = 0;
    SecretBuffer fileKey = openHeader(file, passPhrase, cache, offset);
    // The whole file served as the head, so there is no input to go on with. The header ends
    // within the bytes given, so the subtraction cannot wrap around.
    return decipherToMemory(fileKeyOf(fileKey), afterHeader(file, offset, nullptr), plaintextSize(file.size() - offset),
                            limit);
}
