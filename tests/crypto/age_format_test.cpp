// Properties of the age format as written and read here: round trips around
// the chunk size, streamed equals in memory, and every kind of damage,
// truncation, extension and malformed header refused with its own error.
// The writer works at a low work factor to keep the runs fast.

#include "agetest.h"

#include "base/einouterror.h"
#include "crypto/ageformat.h"
#include "crypto/agekeycache.h"
#include "crypto/cryptcon.h"

#include <filesystem>
#include <random>
#include <string>

using namespace agetest;
using namespace cryptotest;

namespace {

// scrypt's cost is two to the power of the work factor, so 4 means N = 16. Headers put together by
// hand further down spell this value as the text "4", so changing it here means changing them too.
constexpr int kFastWorkFactor = 4;
constexpr std::size_t kChunk = 65536;
const std::string kPass = "round trip pass phrase";

// Chunks go through in batches of this many; files of more than one batch
// take another road through the code.
constexpr std::size_t kBatch = 8 * kChunk;

// Lengths on both sides of a chunk boundary and of a batch boundary. A batch is 524288 bytes, so
// the largest size, 1048577, fills two batches and leaves a single byte for a third.
const std::size_t kSizes[] = {
    0, 1, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk, 2 * kChunk + 1, kBatch, kBatch + 1, 2 * kBatch - 1, 2 * kBatch + 1,
};

// The offset at which the payload starts, as the parser finds it. The 16-byte nonce comes first
// there, then the sealed chunks; the tests count their offsets for damage and cuts from this
// point.
std::size_t headerLength(const Bytes& file)
{
    return agefmt::parseHeader(file).length;
}

// The header of a file as text, for edits.
std::string headerText(const Bytes& file)
{
    return std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(headerLength(file)));
}

// The error opening a file: the same read into memory, chunk by chunk, and
// deciphered from file to file, where a helper thread opens the chunks.
std::optional<AgeError> openError(const Bytes& file, const std::string& pass, AgeKeyCache& cache)
{
    // The limit of 1u << 30 is 1 GiB, far above any plaintext in these tests, so the limit never
    // cuts the result short.
    const std::optional<AgeError> inMemory = errorOf([&] { decipherAge(file, phrase(pass), cache, 1u << 30); });
    // A new folder for each call, so an output left by an earlier file cannot be taken for this
    // one's.
    TempFolder folder;
    writeFile(folder / "in.age", file);
    const std::optional<AgeError> toFile =
        errorOf([&] { decipherAgeFile(folder / "in.age", folder / "out", phrase(pass), cache); });
    // Both ways of reading must agree on the error, and the output must exist exactly when the run
    // succeeded: a refusal in a late chunk may not leave the earlier ones behind.
    EXPECT_EQ(toFile, inMemory);
    EXPECT_EQ(std::filesystem::exists(folder / "out"), !toFile.has_value());
    return inMemory;
}

} // namespace

TEST(AgeFormat, RoundTripAroundTheChunkSizeStreamedAndInMemory)
{
    AgeKeyCache cache;
    AgeWriter writer(phrase(kPass), kFastWorkFactor, &cache);
    TempFolder folder;
    // The fixed seed gives the same plaintexts on each run, so a failure can be repeated.
    std::mt19937 generator(7);
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        const Bytes plain = randomBytes(size, generator);
        writeFile(folder / "plain", plain);
        writer.encipherFile(folder / "plain", folder / "plain.age");
        const Bytes streamed = readFile(folder / "plain.age");
        const Bytes inMemory = writer.encipher(plain);

        // The layout: a header, a nonce, whole chunks and a final chunk that
        // is empty only for an empty plaintext.
        const std::size_t chunks = size == 0 ? 1 : (size + kChunk - 1) / kChunk;
        // Every chunk carries a 16-byte tag. For 65537 bytes, chunks is (65537 + 65535) / 65536 =
        // 2, and the file is the header plus 16 + 65537 + 32 bytes. An empty plaintext still has
        // one chunk, made of its tag alone.
        EXPECT_EQ(streamed.size(), headerLength(streamed) + 16 + size + 16 * chunks);
        EXPECT_EQ(inMemory.size(), streamed.size());

        for (const Bytes* file : {&streamed, &inMemory}) {
            EXPECT_EQ(plainOf(decipherAge(*file, phrase(kPass), cache, 1u << 30)), plain);
        }
        EXPECT_EQ(plainOf(decipherAgeFileToMemory(folder / "plain.age", phrase(kPass), cache, 1u << 30)), plain);
        decipherAgeFile(folder / "plain.age", folder / "back", phrase(kPass), cache);
        EXPECT_EQ(readFile(folder / "back"), plain);
    }
}

TEST(AgeFormat, EachFileHasItsOwnSaltFileKeyAndNonce)
{
    // One writer, one pass phrase and one plaintext: only values drawn anew for each file can make
    // the parts compared below differ.
    AgeWriter writer(phrase(kPass), kFastWorkFactor);
    const Bytes first = writer.encipher(bytesOf("same"));
    const Bytes second = writer.encipher(bytesOf("same"));
    const agefmt::ScryptStanza a = agefmt::scryptStanzaOf(agefmt::parseHeader(first));
    const agefmt::ScryptStanza b = agefmt::scryptStanzaOf(agefmt::parseHeader(second));
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.wrappedKey, b.wrappedKey);
    EXPECT_EQ(a.workFactor, kFastWorkFactor);
    const auto nonceOf = [](const Bytes& file) {
        const std::size_t at = headerLength(file);
        return Bytes(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + 16));
    };
    EXPECT_NE(nonceOf(first), nonceOf(second));
}

TEST(AgeFormat, WrongPassPhraseIsFoundBeforeAnythingIsWritten)
{
    AgeKeyCache cache;
    TempFolder folder;
    writeFile(folder / "plain", Bytes(1000, 3));
    AgeWriter(phrase(kPass), kFastWorkFactor).encipherFile(folder / "plain", folder / "plain.age");
    writeFile(folder / "existing", bytesOf("kept as it was"));
    // An ordinary wrong phrase, an empty one, and the right one with a space added, which would
    // open the file if phrases were trimmed on the way in.
    for (const std::string& wrong : {std::string("wrong"), std::string(), kPass + " "}) {
        EXPECT_EQ(errorOf([&] { decipherAgeFile(folder / "plain.age", folder / "out", phrase(wrong), cache); }),
                  AgeError::WrongPassPhrase);
        EXPECT_EQ(errorOf([&] { decipherAgeFile(folder / "plain.age", folder / "existing", phrase(wrong), cache); }),
                  AgeError::WrongPassPhrase);
    }
    // The exact listing also rules out temporary files under other names, whether the target was
    // new or already there.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"existing", "plain", "plain.age"}));
    EXPECT_EQ(readFile(folder / "existing"), bytesOf("kept as it was"));
}

TEST(AgeFormat, AFlippedByteAnywhereAfterTheHeaderIsFound)
{
    AgeKeyCache cache;
    std::mt19937 generator(11);
    // This size makes 8 + 2 + 1 = 11 chunks, the last holding 10 bytes, so damage falls in the
    // first batch and in the one after it. The count of 11 in the loop below follows from it.
    const Bytes plain = randomBytes(kBatch + 2 * kChunk + 10, generator);
    const Bytes file = AgeWriter(phrase(kPass), kFastWorkFactor, &cache).encipher(plain);
    const std::size_t payload = headerLength(file);
    std::vector<std::size_t> offsets;
    // The nonce, both sides of every chunk's tag, the last byte, and a
    // stride through everything.
    for (std::size_t i = payload; i < payload + 16; ++i) {
        offsets.push_back(i);
    }
    for (std::size_t chunk = 1; chunk <= 11; ++chunk) {
        // The offset just past the given chunk, a full one taking 65536 + 16 bytes; min handles
        // the short eleventh. Counted back from it, end - 17 is the last byte of ciphertext, end -
        // 16 the first of the tag and end - 1 the last of the tag.
        const std::size_t end = std::min(file.size(), payload + 16 + chunk * (kChunk + 16));
        offsets.insert(offsets.end(), {end - 17, end - 16, end - 1});
    }
    // Sixteen steps of 4099 are 65584 bytes, 32 more than a sealed chunk, so the stride meets each
    // chunk at slightly different places.
    for (std::size_t i = payload; i < file.size(); i += 4099) {
        offsets.push_back(i);
    }
    for (const std::size_t offset : offsets) {
        Bytes changed = file;
        // Flipping a bit changes the byte whatever it holds; writing a fixed value could leave it
        // as it was.
        changed[offset] ^= 0x20;
        EXPECT_EQ(openError(changed, kPass, cache), AgeError::Damaged) << offset;
    }
    // The untouched file must open, or the refusals above might have a cause other than the
    // flipped byte.
    EXPECT_EQ(openError(file, kPass, cache), std::nullopt);
}

TEST(AgeFormat, ACutAtAnyChunkBoundaryOrInsideAChunkIsFound)
{
    AgeKeyCache cache;
    for (const std::size_t size : {std::size_t(0), kChunk, 3 * kChunk + 5, 2 * kBatch + 5}) {
        SCOPED_TRACE(size);
        const Bytes file = AgeWriter(phrase(kPass), kFastWorkFactor, &cache).encipher(patternBytes(size));
        const std::size_t payload = headerLength(file);
        // Cuts before the nonce, inside it, right after it with no chunk at all, 15 bytes into the
        // first chunk, and one byte short of the whole. An empty plaintext gives a file of payload
        // + 32 bytes, so there the last two lengths are the same.
        std::vector<std::size_t> lengths{payload, payload + 8, payload + 16, payload + 16 + 15, file.size() - 1};
        // Visits the end of each sealed chunk except the final one. A cut exactly at end leaves
        // whole chunks with good tags, and only the missing final flag gives it away. The strict
        // comparison keeps out the file's own end, which is no cut; for a plaintext of exactly one
        // chunk the loop does not run.
        for (std::size_t end = payload + 16 + kChunk + 16; end < file.size(); end += kChunk + 16) {
            lengths.insert(lengths.end(), {end - 1, end, end + 1});
        }
        for (const std::size_t length : lengths) {
            const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(length));
            EXPECT_EQ(openError(cut, kPass, cache), AgeError::Damaged) << length;
        }
        // The header itself, cut: a header that never ends.
        for (const std::size_t length : {std::size_t(30), payload - 1}) {
            // The version line takes 22 bytes, so 30 ends inside the stanza line; payload - 1
            // drops just the line feed that closes the MAC line.
            const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(length));
            EXPECT_EQ(openError(cut, kPass, cache), AgeError::Damaged) << length;
        }
    }
}

TEST(AgeFormat, BytesAfterTheFinalChunkAreFound)
{
    AgeKeyCache cache;
    for (const std::size_t size : {std::size_t(0), std::size_t(10), kChunk, kChunk + 1}) {
        SCOPED_TRACE(size);
        const Bytes file = AgeWriter(phrase(kPass), kFastWorkFactor, &cache).encipher(patternBytes(size));
        // Takes what follows the nonce, counted from the end of the file and capped at 65552
        // bytes, the length of a full sealed chunk. An empty plaintext gives 16 bytes, one of ten
        // bytes gives 26.
        const Bytes lastChunk(file.end() - std::ptrdiff_t(std::min<std::size_t>(file.size() - headerLength(file) - 16,
                                                                                 kChunk + 16)),
                              file.end());
        // One stray byte, 16 zeros, which is the length of an empty sealed chunk, and a repeat of
        // the file's own tail.
        for (const Bytes& extra : {Bytes{0}, Bytes(16, 0), lastChunk}) {
            Bytes longer = file;
            longer.insert(longer.end(), extra.begin(), extra.end());
            EXPECT_EQ(openError(longer, kPass, cache), AgeError::Damaged) << extra.size();
        }
    }
}

TEST(AgeFormat, AnEmptyFinalChunkIsRefusedAfterOthers)
{
    // A payload made by hand under a known file key: one full chunk not
    // flagged final, then an empty final chunk. Every tag checks out.
    const std::array<std::uint8_t, 16> fileKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::array<std::uint8_t, 16> nonce{};
    std::array<std::uint8_t, 32> key{};
    // Derives the payload key from the file key and the nonce, as the format does, so
    // decipherPayload reaches the same key from the file key and the nonce at the head of the
    // payload.
    agefmt::hkdfSha256(fileKey, nonce, "payload", key);
    agefmt::ChaChaPoly cipher(key);
    const Bytes plain = patternBytes(kChunk);
    const auto payloadOf = [&](bool emptyFinal) {
        Bytes payload(nonce.begin(), nonce.end());
        Bytes sealed(kChunk + 16);
        std::array<std::uint8_t, 12> chunkNonce{};
        // The 12-byte chunk nonce is a big-endian counter in bytes 0 to 10 and a final flag in
        // byte 11. Alone, the full chunk has counter 0 and flag 1. Followed by the empty chunk it
        // has flag 0, and the empty one gets counter 1 and flag 1.
        chunkNonce[11] = emptyFinal ? 0 : 1;
        cipher.seal(chunkNonce, plain, sealed.data());
        payload.insert(payload.end(), sealed.begin(), sealed.end());
        if (emptyFinal) {
            chunkNonce[10] = 1;
            chunkNonce[11] = 1;
            // Sealing nothing writes only the 16-byte tag, hence the 16 bytes copied below. The
            // buffer can be used again because the full chunk has already been copied into
            // payload.
            cipher.seal(chunkNonce, {}, sealed.data());
            payload.insert(payload.end(), sealed.begin(), sealed.begin() + 16);
        }
        return payload;
    };
    for (const bool emptyFinal : {false, true}) {
        const Bytes payload = payloadOf(emptyFinal);
        std::size_t offset = 0;
        Bytes got;
        const auto run = [&] {
            agefmt::decipherPayload(
                fileKey,
                [&](std::uint8_t* buffer, std::size_t capacity) {
                    // Hands out no more than the caller has room for, and returns 0 once the
                    // payload is used up.
                    const std::size_t count = std::min(capacity, payload.size() - offset);
                    std::copy_n(payload.begin() + std::ptrdiff_t(offset), count, buffer);
                    offset += count;
                    return count;
                },
                [&](std::span<const std::uint8_t> bytes) {
                    got.insert(got.end(), bytes.begin(), bytes.end());
                    return true;
                });
        };
        if (emptyFinal) {
            EXPECT_EQ(errorOf(run), AgeError::Damaged);
        } else {
            // The payload without the empty chunk is the control: it shows that the key and nonces
            // made by hand are right, so the refusal of the other comes from the empty final
            // chunk.
            EXPECT_EQ(errorOf(run), std::nullopt);
            EXPECT_EQ(got, plain);
        }
    }
}

TEST(AgeFormat, MalformedHeadersAreRefusedWithTheirError)
{
    AgeKeyCache cache;
    const Bytes file = AgeWriter(phrase(kPass), kFastWorkFactor).encipher(bytesOf("payload"));
    const std::string header = headerText(file);
    const Bytes rest(file.begin() + std::ptrdiff_t(header.size()), file.end());
    // The lines: version, stanza arguments, body, MAC.
    const std::size_t argsStart = header.find("-> ");
    // The + 1 steps past the line feed, so args keeps its own line end and body starts at its
    // first character. The pieces then join up without separators.
    const std::size_t bodyStart = header.find('\n', argsStart) + 1;
    const std::size_t macStart = header.find("--- ");
    const std::string version = header.substr(0, argsStart);
    const std::string args = header.substr(argsStart, bodyStart - argsStart);
    const std::string body = header.substr(bodyStart, macStart - bodyStart);
    const std::string mac = header.substr(macStart);
    // "-> scrypt " is 10 characters long, and a salt of 16 bytes is 22 characters in base64
    // without padding.
    const std::string salt = args.substr(10, 22);
    const std::string x25519 = "-> X25519 O6DLx/wDIawpUC978NSPjYvrfDtJVnZApXKp4FMPHCY\n"
                               "3aKjozt9agh7jGmvOKvR4iax41Wl4zj95MKK4X9JuWc\n";
    // 64 characters decode to 48 bytes. The first 44 of them give 33, one more than the 32 bytes
    // of a wrapped key.
    const std::string full64(64, 'A');
    const auto withArgs = [&](const std::string& line) { return version + line + body + mac; };
    // The next base64 character: unused bits no longer zero, same value.
    const auto nonCanonical = [](std::string text) {
        const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // The last character of a 16-byte value has 4 unused bits, that of a 32-byte value 2, all
        // zero when canonical. Moving one place on in the alphabet sets the lowest of them: "A"
        // becomes "B" and the decoded bytes stay the same. A canonical last character is never
        // "/", so the index stays inside the alphabet.
        text.back() = alphabet[alphabet.find(text.back()) + 1];
        return text;
    };

    const struct {
        const char* what;
        std::string header;
        // No value means that the file must open.
        std::optional<AgeError> error;
    } cases[] = {
        {"as written", header, std::nullopt},
        {"salt with padding", withArgs("-> scrypt " + salt + "== 4\n"), AgeError::Damaged},
        {"salt not canonical", withArgs("-> scrypt " + nonCanonical(salt) + " 4\n"), AgeError::Damaged},
        {"salt of 15 bytes", withArgs("-> scrypt " + salt.substr(0, 20) + " 4\n"), AgeError::Damaged},
        {"salt with a character outside the alphabet", withArgs("-> scrypt " + salt.substr(0, 21) + "- 4\n"),
         AgeError::Damaged},
        {"work factor 0", withArgs("-> scrypt " + salt + " 0\n"), AgeError::Damaged},
        {"work factor 04", withArgs("-> scrypt " + salt + " 04\n"), AgeError::Damaged},
        {"work factor 018", withArgs("-> scrypt " + salt + " 018\n"), AgeError::Damaged},
        {"work factor +4", withArgs("-> scrypt " + salt + " +4\n"), AgeError::Damaged},
        {"work factor -4", withArgs("-> scrypt " + salt + " -4\n"), AgeError::Damaged},
        {"work factor 0x4", withArgs("-> scrypt " + salt + " 0x4\n"), AgeError::Damaged},
        {"work factor 23", withArgs("-> scrypt " + salt + " 23\n"), AgeError::WorkFactorTooHigh},
        {"work factor 99999999999999999999", withArgs("-> scrypt " + salt + " 99999999999999999999\n"),
         AgeError::WorkFactorTooHigh},
        {"no work factor", withArgs("-> scrypt " + salt + "\n"), AgeError::Damaged},
        {"an extra argument", withArgs("-> scrypt " + salt + " 4 x\n"), AgeError::Damaged},
        {"two spaces", withArgs("-> scrypt  " + salt + " 4\n"), AgeError::Damaged},
        {"a trailing space", withArgs("-> scrypt " + salt + " 4 \n"), AgeError::Damaged},
        {"a carriage return", withArgs("-> scrypt " + salt + " 4\r\n"), AgeError::Damaged},
        {"body of 33 bytes", version + args + full64.substr(0, 44) + "\n" + mac, AgeError::Damaged},
        {"body not canonical", version + args + nonCanonical(body.substr(0, 43)) + "\n" + mac, AgeError::Damaged},
        {"body line of 65 columns", version + args + std::string(65, 'A') + "\n\n" + mac, AgeError::Damaged},
        {"body of one full line without its final line", version + args + full64 + "\n" + mac, AgeError::Damaged},
        {"no body line", version + args + mac, AgeError::Damaged},
        // In stanzas of other types, where no size check would catch them.
        {"padding in another stanza's body",
         version + "-> X25519 abc\n3aKjozt9agh7jGmvOKvR4iax41Wl4zj95MKK4X9JuWc=\n" + mac, AgeError::Damaged},
        {"a 68-column line in another stanza's body", version + "-> other\n" + std::string(68, 'A') + "\n\n" + mac,
         AgeError::Damaged},
        {"two scrypt stanzas", version + args + body + args + body + mac, AgeError::Damaged},
        {"scrypt beside X25519", version + x25519 + args + body + mac, AgeError::Damaged},
        {"scrypt stanza in capitals", withArgs("-> SCRYPT " + salt + " 4\n"), AgeError::PublicKeyRecipients},
        {"only X25519", version + x25519 + mac, AgeError::PublicKeyRecipients},
        {"a stanza with a full body line and an empty final line", version + "-> other\n" + full64 + "\n\n" + mac,
         AgeError::PublicKeyRecipients},
        {"a stanza without arguments", version + "->\n\n" + args + body + mac, AgeError::Damaged},
        {"an empty stanza type", version + "-> \n\n" + mac, AgeError::Damaged},
        {"no stanza", version + mac, AgeError::Damaged},
        {"MAC with padding", version + args + body + mac.substr(0, 47) + "=\n", AgeError::Damaged},
        {"MAC not canonical", version + args + body + nonCanonical(mac.substr(0, 47)) + "\n", AgeError::Damaged},
        {"MAC without its space", version + args + body + "---" + mac.substr(4), AgeError::Damaged},
        {"MAC with a trailing space", version + args + body + mac.substr(0, 47) + " \n", AgeError::Damaged},
        {"MAC of another header", version + args + body + "--- " + std::string(43, 'A') + "\n", AgeError::Damaged},
        {"a line of another kind", version + args + body + "-- x\n" + mac, AgeError::Damaged},
        {"version 2", "age-encryption.org/v2\n" + args + body + mac, AgeError::NotAgeFile},
    };
    for (const auto& c : cases) {
        Bytes changed = bytesOf(c.header);
        // The nonce and chunks of the good file follow unchanged, so a case differs from it in the
        // header alone.
        changed.insert(changed.end(), rest.begin(), rest.end());
        EXPECT_EQ(openError(changed, kPass, cache), c.error) << c.what << "\n" << c.header;
    }
    // Only "as written" and "MAC of another header" reach the derivation
    // (the first derives, the second finds its key in the cache).
    EXPECT_EQ(cache.derivations(), 1u);
}

TEST(AgeFormat, AScryptStanzaBesideAnotherIsRefusedUnderAValidMac)
{
    // Headers made by hand under a known file key, each with the MAC that
    // key gives: only the rule of one stanza can refuse them.
    AgeKeyCache cache;
    // Fourteen characters are given; the last two bytes of the key are zero.
    const std::array<std::uint8_t, 16> fileKey{'k', 'n', 'o', 'w', 'n', ' ', 'f', 'i', 'l', 'e', ' ', 'k', 'e', 'y'};
    agefmt::ScryptStanza stanza;
    stanza.workFactor = kFastWorkFactor;
    stanza.salt[0] = 42;
    std::array<std::uint8_t, 32> wrappingKey{};
    deriveAgeWrappingKey(phrase(kPass), stanza.salt, stanza.workFactor, wrappingKey);
    // Wraps the file key under the key derived from the pass phrase, with an all-zero nonce as the
    // format has it: 16 bytes of key and 16 of tag make the 32 bytes of wrappedKey. The stanza
    // text below encodes this field, so the sealing has to come first.
    agefmt::ChaChaPoly(wrappingKey).seal(std::array<std::uint8_t, 12>{}, fileKey, stanza.wrappedKey.data());
    const std::string scrypt = "-> scrypt " + agefmt::encodeBase64(stanza.salt) + " 4\n"
                               + agefmt::encodeBase64(stanza.wrappedKey) + "\n";
    const std::string other = "-> X25519 O6DLx/wDIawpUC978NSPjYvrfDtJVnZApXKp4FMPHCY\n"
                              "3aKjozt9agh7jGmvOKvR4iax41Wl4zj95MKK4X9JuWc\n";
    // An empty payload under the file key.
    const std::array<std::uint8_t, 16> nonce{};
    std::array<std::uint8_t, 32> payloadKey{};
    agefmt::hkdfSha256(fileKey, nonce, "payload", payloadKey);
    Bytes payload(nonce.begin(), nonce.end());
    // Makes room for 16 bytes of nonce and the 16-byte tag of one empty chunk. The seal below
    // writes straight into the second half, with counter 0 and the final flag set.
    payload.resize(32);
    agefmt::ChaChaPoly(payloadKey).seal(std::array<std::uint8_t, 12>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {},
                                        payload.data() + 16);
    const auto fileOf = [&](const std::string& stanzas) {
        // The MAC covers the header up to and including the three dashes, but not the space, the
        // MAC text or the line feed after them. That is why this part is built on its own and the
        // header then extends it.
        const std::string covered = std::string(agefmt::kVersionLine) + stanzas + "---";
        const std::string header =
            covered + " " + agefmt::encodeBase64(agefmt::headerMac(fileKey, bytesOf(covered))) + "\n";
        Bytes file = bytesOf(header);
        file.insert(file.end(), payload.begin(), payload.end());
        return file;
    };
    // The single stanza is the control: it opens, so the key, the MAC and the payload made here
    // are right. The three files after it differ only in their stanzas, each with a MAC that
    // matches, and the other stanza is tried on both sides of the scrypt one.
    EXPECT_EQ(openError(fileOf(scrypt), kPass, cache), std::nullopt);
    EXPECT_EQ(openError(fileOf(scrypt + scrypt), kPass, cache), AgeError::Damaged);
    EXPECT_EQ(openError(fileOf(scrypt + other), kPass, cache), AgeError::Damaged);
    EXPECT_EQ(openError(fileOf(other + scrypt), kPass, cache), AgeError::Damaged);
}

TEST(AgeFormat, ALongHeaderIsRefusedWithoutReadingPastIt)
{
    AgeKeyCache cache;
    std::string header = "age-encryption.org/v1\n";
    // Adds well-formed stanzas until the limit is passed. The line of 10 characters is shorter
    // than 64 and so ends each body.
    while (header.size() <= agefmt::kMaxHeaderSize) {
        header += "-> X25519 abc\n" + std::string(64, 'A') + "\n" + std::string(10, 'A') + "\n";
    }
    header += "--- " + std::string(43, 'A') + "\n";
    // A short header with only X25519 stanzas is refused as PublicKeyRecipients, so Damaged here
    // shows that the length was what counted.
    EXPECT_EQ(openError(bytesOf(header), kPass, cache), AgeError::Damaged);
}

TEST(AgeFormat, ViewingStopsAtTheLimit)
{
    AgeKeyCache cache;
    TempFolder folder;
    const Bytes plain = patternBytes(kBatch + 3 * kChunk + 5);
    writeFile(folder / "plain.age", AgeWriter(phrase(kPass), kFastWorkFactor).encipher(plain));
    // Limits of nothing, inside the first chunk, at its end, one byte into the third, at the end
    // of the first batch, one byte past it, and one byte short of the whole.
    for (const std::uint64_t limit :
         {std::uint64_t(0), std::uint64_t(100), std::uint64_t(kChunk), std::uint64_t(2 * kChunk + 1),
          std::uint64_t(kBatch), std::uint64_t(kBatch + 1), std::uint64_t(plain.size() - 1)}) {
        const DecipheredFile got = decipherAgeFileToMemory(folder / "plain.age", phrase(kPass), cache, limit);
        EXPECT_TRUE(got.cut) << limit;
        // The result is exactly the first limit bytes, not rounded to whole chunks: a limit of 100
        // gives 100 bytes out of a chunk of 65536.
        EXPECT_EQ(plainOf(got), Bytes(plain.begin(), plain.begin() + std::ptrdiff_t(limit))) << limit;
    }
    // A limit equal to the plaintext's size is no cut: the flag says that bytes were left out, not
    // that the limit was reached.
    const DecipheredFile whole = decipherAgeFileToMemory(folder / "plain.age", phrase(kPass), cache, plain.size());
    EXPECT_FALSE(whole.cut);
    EXPECT_EQ(plainOf(whole), plain);
}

TEST(AgeFormat, StreamingRunsReportProgressAndStopWhenAsked)
{
    AgeKeyCache cache;
    TempFolder folder;
    // 17 chunks fill two batches and start a third, so there are later batches in which to stop.
    const Bytes plain = patternBytes(2 * kBatch + kChunk);
    writeFile(folder / "plain", plain);
    AgeWriter writer(phrase(kPass), kFastWorkFactor, &cache);
    std::vector<std::uint64_t> seen;
    writer.encipherFile(folder / "plain", folder / "plain.age", true, [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, plain.size());
        seen.push_back(done);
        return true;
    });
    // The first report comes at 0 and the last at the full size; in between the count may stand
    // still but not go back.
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(seen.back(), plain.size());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    const auto stopAfter = [](int calls) {
        // Each closure counts down its own copy, which is why it is mutable. With calls at 2 the
        // first two reports return true and the third returns false, which asks the run to stop.
        return [calls](std::uint64_t, std::uint64_t) mutable { return --calls >= 0; };
    };
    // In the first batch of chunks, and in a later one.
    for (const int calls : {2, 12}) {
        EXPECT_THROW(writer.encipherFile(folder / "plain", folder / "stopped.age", true, stopAfter(calls)),
                     ECipherCancelled);
        EXPECT_THROW(
            decipherAgeFile(folder / "plain.age", folder / "stopped", phrase(kPass), cache, true, stopAfter(calls)),
            ECipherCancelled);
    }
    // A stopped run may leave neither its output nor a partial file under another name, in either
    // direction.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"plain", "plain.age"}));
}

TEST(AgeFormat, AnExistingOutputIsRefusedWhenAsked)
{
    AgeKeyCache cache;
    TempFolder folder;
    writeFile(folder / "plain", bytesOf("text"));
    writeFile(folder / "taken", bytesOf("mine"));
    AgeWriter writer(phrase(kPass), kFastWorkFactor, &cache);
    EXPECT_THROW(writer.encipherFile(folder / "plain", folder / "taken", false), EInOutError);
    // The same argument with a free name must still work, and the file made here is the input of
    // the refused run below.
    writer.encipherFile(folder / "plain", folder / "plain.age", false);
    EXPECT_THROW(decipherAgeFile(folder / "plain.age", folder / "taken", phrase(kPass), cache, false), EInOutError);
    EXPECT_EQ(readFile(folder / "taken"), bytesOf("mine"));
}

TEST(AgeFormat, WorkFactorsOutsideTheRangeAreRefusedByTheWriter)
{
    // Two values below the range and one above it. The constructor itself throws, so a bad factor
    // is found before any file is touched; the reader refuses 23 as well, as WorkFactorTooHigh.
    for (const int workFactor : {0, -1, 23}) {
        EXPECT_THROW(AgeWriter(phrase(kPass), workFactor), std::invalid_argument) << workFactor;
    }
}
