// Deriving the keys of age slides ahead, on a thread of its own: files it
// cannot use are passed over and the rest still derived.
#include "crypto/agefile.h"
#include "crypto/agekeycache.h"
#include "lib/view/agekeysahead.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::span<const std::uint8_t> bytes(const std::string& text)
{
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void write(const QString& path, const std::vector<std::uint8_t>& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(data.data()), qint64(data.size()));
}

TEST(AgeKeysAhead, FilesItCannotUseArePassedOverAndTheRestDerived)
{
    const std::string phrase = "keys ahead";
    QTemporaryDir dir;
    const QString good1 = dir.filePath("good1.jpg.age");
    const QString good2 = dir.filePath("good2.jpg.age");
    const QString other = dir.filePath("other.jpg.age");
    const QString legacy = dir.filePath("legacy.jpg.age");
    write(good1, AgeWriter(bytes(phrase), 8).encipher(bytes("one")));
    write(good2, AgeWriter(bytes(phrase), 8).encipher(bytes("two")));
    write(other, AgeWriter(bytes("another phrase"), 8).encipher(bytes("three")));
    write(legacy, std::vector<std::uint8_t>(64, 0x5a));

    AgeKeyCache cache;
    AgeKeysAhead ahead(cache);
    ahead.want({dir.filePath("missing.age"), legacy, other, good1, good2}, bytes(phrase));
    ahead.waitIdle();
    // The other pass phrase's file costs a derivation that opens nothing.
    EXPECT_EQ(cache.derivations(), 3u);
    for (const QString& path : {good1, good2}) {
        DecipheredFile plain = decipherAgeFileToMemory(QFile::encodeName(path).toStdString(), bytes(phrase), cache, 100);
        EXPECT_EQ(plain.length, 3u);
    }
    EXPECT_EQ(cache.derivations(), 3u);
}

} // namespace
