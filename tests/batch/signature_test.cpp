// The first bytes a deciphered file of each kind must show.

#include "lib/batch/signature.h"

#include <gtest/gtest.h>

#include <vector>

using batch::CheckSignature;
using batch::SignatureCheck;

namespace {

// Checks the file-kind test by its name and first bytes together: a table pairs a file name with a
// made-up head and the answer expected. Heads come from small builders that put the telling bytes
// first and fill the rest, so a row holds little but what decides it. The values given must fit in
// the size asked for, because they are written with no bounds check.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values, std::size_t size = 64)
{
    std::vector<std::uint8_t> out(size, 0x5A);
    std::size_t i = 0;
    for (int v : values) {
        out[i++] = static_cast<std::uint8_t>(v);
    }
    return out;
}

std::vector<std::uint8_t> emfHeader()
{
    std::vector<std::uint8_t> out = bytes({1, 0, 0, 0, 108, 0, 0, 0});
    // The mark sits at offsets 40 to 43, far behind the leading 1. A head made from {1, 0, 0, 0}
    // alone has filler there and so must differ.
    out[40] = ' ';
    out[41] = 'E';
    out[42] = 'M';
    out[43] = 'F';
    return out;
}

} // namespace

TEST(Signature, EachKindAgainstItsFirstBytes)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> head;
        SignatureCheck expected;
    };
    const std::vector<std::uint8_t> random = bytes({0x3C, 0x91, 0x07, 0xEE});
    std::vector<std::uint8_t> shortEmf = emfHeader();
    // 42 bytes keep the space and the 'E' but cut off 'M' and 'F', so a right start with an
    // incomplete mark has to differ.
    shortEmf.resize(42);
    // The name picks the kind, in either letter case, and a dot in a folder name does not count:
    // "dir.jpg/notes" has no signature.
    const std::vector<Case> cases = {
        {"photo.jpg", bytes({0xFF, 0xD8, 0xFF, 0xE0}), SignatureCheck::Matches},
        {"PHOTO.JPEG", bytes({0xFF, 0xD8, 0xFF, 0xE1}), SignatureCheck::Matches},
        {"photo.jpg", random, SignatureCheck::Differs},
        {"photo.jpg", bytes({0xFF, 0xD8}, 2), SignatureCheck::Differs},
        {"scan.bmp", bytes({'B', 'M'}), SignatureCheck::Matches},
        {"scan.bmp", bytes({'M', 'B'}), SignatureCheck::Differs},
        {"icon.ico", bytes({0, 0, 1, 0, 1, 0}), SignatureCheck::Matches},
        {"icon.ico", bytes({0, 0, 2, 0, 1, 0}), SignatureCheck::Differs},
        {"drawing.emf", emfHeader(), SignatureCheck::Matches},
        {"drawing.emf", bytes({1, 0, 0, 0}), SignatureCheck::Differs},
        {"drawing.emf", shortEmf, SignatureCheck::Differs},
        {"clip.wmf", bytes({0xD7, 0xCD, 0xC6, 0x9A}), SignatureCheck::Matches},
        {"clip.wmf", bytes({1, 0, 9, 0, 0, 3}), SignatureCheck::Matches},
        {"clip.wmf", bytes({2, 0, 9, 0, 0, 1}), SignatureCheck::Matches},
        {"clip.wmf", bytes({1, 0, 8, 0, 0, 3}), SignatureCheck::Differs},
        {"clip.wmf", bytes({3, 0, 9, 0, 0, 3}), SignatureCheck::Differs},
        {"letter.rtf", bytes({'{', '\\', 'r', 't', 'f', '1'}), SignatureCheck::Matches},
        {"letter.rtf", bytes({'{', '\\', 'r', 't'}, 4), SignatureCheck::Differs},
        {"notes.txt", random, SignatureCheck::NoSignature},
        {"README", random, SignatureCheck::NoSignature},
        {"dir.jpg/notes", random, SignatureCheck::NoSignature},
        {"archive.kqf", random, SignatureCheck::NoSignature},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckSignature(c.name, c.head), c.expected) << c.name << " with " << c.head.size() << " bytes";
    }
}
