/*
 * Checks settings that are kept in a text file in the registry editor's format, from typed reads
 * and writes down to the fault reported for a single line. Registry is the typed view: it opens a
 * key in a RegistryStore and then reads or writes values below it, so a successful openKey comes
 * first. The store works on the file at its path, or on a document in memory once useMemory is
 * called. RegDocument is the parsed form of the text, and the later tests use its parse and toText
 * without a file.
 */
#include "base/einouterror.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The leading backslash is not part of the key: in the file the name follows HKEY_CURRENT_USER
// with a single separator.
const QString kOptions = QStringLiteral("\\Software\\Tarnquill\\Velmora\\Options");

// Gives each test a store in a temporary folder of its own. The members are initialised in the
// order they are declared, path from dir and store from path, so that order must stay.
class RegistryTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/Tarnquill/Velmora.reg");
    RegistryStore store{path};

    // A missing file and an empty one both give empty bytes here.
    QByteArray fileBytes() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFileBytes(const QByteArray& data) const
    {
        // The Tarnquill folder does not exist in a new temporary folder, and opening a file for
        // writing does not create its folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A failed ASSERT returns from this helper only, which is why it has to return void; the
        // test itself goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
};

TEST_F(RegistryTest, EveryValueTypeRoundTripsThroughTheFile)
{
    // The 250 milliseconds are there to show that a time is kept more finely than to the second.
    const QDateTime when(QDate(2026, 12, 16), QTime(13, 45, 30, 250));
    // Holds what the file's own syntax uses, quotes, backslashes and a line break, besides letters
    // beyond ASCII. Written as they are, the quotes or the break would end the value early.
    const QString awkward = QStringLiteral("C:\\Path with \"quotes\"\\ and \u00e9\u4e2d\nsecond line");
    {
        Registry reg(store);
        ASSERT_TRUE(reg.openKey(kOptions, true));
        reg.writeString("Text", awkward);
        reg.writeString("Empty", QString());
        reg.writeInteger("Zero", 0);
        // A dword has no sign, so -5 is the bit pattern fffffffb and must be read back as a signed
        // number. 0x7fffffff is the largest positive one.
        reg.writeInteger("Negative", -5);
        reg.writeInteger("Max", 0x7fffffff);
        reg.writeBool("Flag", true);
        reg.writeDateTime("When", when);
    }
    Registry reg(store);
    ASSERT_TRUE(reg.openKey(kOptions, false));
    EXPECT_EQ(reg.readString("Text"), awkward);
    EXPECT_EQ(reg.readString("Empty"), QString());
    // readString gives the same empty text for a missing value, so only valueExists can show that
    // the empty one was stored.
    EXPECT_TRUE(reg.valueExists("Empty"));
    EXPECT_EQ(reg.readInteger("Zero"), 0);
    EXPECT_EQ(reg.readInteger("Negative"), -5);
    EXPECT_EQ(reg.readInteger("Max"), 0x7fffffff);
    EXPECT_TRUE(reg.readBool("Flag"));
    EXPECT_EQ(reg.readDateTime("When"), when);
    // Names are compared without regard to case, as in the registry.
    EXPECT_EQ(reg.readInteger("zero"), 0);
}

TEST_F(RegistryTest, TypedReadsRaiseTheDataErrorButMissingTextIsEmpty)
{
    Registry reg(store);
    ASSERT_TRUE(reg.openKey(kOptions, true));
    reg.writeString("SlideDelay", "3");
    reg.writeInteger("Number", 7);
    EXPECT_THROW(reg.readInteger("Missing"), ERegistryException);
    EXPECT_THROW(reg.readBool("Missing"), ERegistryException);
    // The text "3" is not converted to a number, nor is a number turned into text on the next
    // line: the stored type has to match the read.
    EXPECT_THROW(reg.readInteger("SlideDelay"), ERegistryException);
    EXPECT_THROW(reg.readString("Number"), ERegistryException);
    EXPECT_THROW(reg.readDateTime("Number"), ERegistryException);
    // Text is the exception: a caller gets no error for a missing string, while a missing number
    // or flag throws.
    EXPECT_EQ(reg.readString("Missing"), QString());
}

TEST_F(RegistryTest, KeysOpenOrFailAsAsked)
{
    Registry reg(store);
    EXPECT_FALSE(reg.openKey(kOptions, false));
    EXPECT_FALSE(QFile::exists(path)) << "opening without creating must not write";
    EXPECT_TRUE(reg.openKey(kOptions, true));
    reg.closeKey();
    // A key exists when one below it does, as in the registry.
    EXPECT_TRUE(reg.openKey("\\Software\\Tarnquill\\Velmora", false));
    EXPECT_TRUE(reg.openKey("software\\TARNQUILL\\velmora\\options", false));
    // Deleting the upper key takes Options with it. Tarnquill existed only because a key lay below
    // it, so it is gone as well.
    EXPECT_TRUE(reg.deleteKey("\\Software\\Tarnquill\\Velmora"));
    EXPECT_FALSE(reg.openKey(kOptions, false));
    EXPECT_FALSE(reg.keyExists("\\Software\\Tarnquill"));
}

TEST_F(RegistryTest, WritesReplaceTheFileAndLeaveNothingBeside)
{
    Registry reg(store);
    ASSERT_TRUE(reg.openKey(kOptions, true));
    reg.writeInteger("SlideDelay", 3);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    reg.writeInteger("SlideDelay", 4);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // The old file still holds its inode while the new one is being written, so a replacement
    // cannot have the same number.
    EXPECT_NE(after.st_ino, before.st_ino) << "the file is replaced, not rewritten in place";
    const QStringList beside = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
    // The lock file is expected to stay after a write; a temporary file left behind would show up
    // as a third name.
    EXPECT_EQ(beside, QStringList({"Velmora.reg", "Velmora.reg.lock"}));
    // A number is written as eight hex digits, so 4 becomes 00000004.
    EXPECT_EQ(fileBytes(),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\Software\\Tarnquill\\Velmora\\Options]\n"
              "\"SlideDelay\"=dword:00000004\n");
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // Two processes with 60 values each, P0_0 to P1_59, make 120 different names, so no value may
    // legitimately replace another.
    constexpr int kPerProcess = 60;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            int status = 0;
            try {
                // The child opens a store of its own instead of using the fixture's, so that the
                // two processes meet only at the file and its lock.
                RegistryStore own(path);
                for (int i = 0; i < kPerProcess; ++i) {
                    Registry reg(own);
                    reg.openKey(kOptions, true);
                    reg.writeInteger(QStringLiteral("P%1_%2").arg(c).arg(i), i);
                }
            } catch (...) {
                // An exception must not leave the child's branch, or the child would go on as a
                // second copy of the test program. It becomes an exit status that the parent
                // checks.
                status = 1;
            }
            ::_exit(status);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Registry reg(store);
    ASSERT_TRUE(reg.openKey(kOptions, false));
    // If one process read the file, the other wrote it and the first then wrote its older copy
    // back, values would vanish and the count would fall below 120.
    EXPECT_EQ(reg.valueNames().size(), 2 * kPerProcess);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kPerProcess; ++i) {
            EXPECT_EQ(reg.readInteger(QStringLiteral("P%1_%2").arg(c).arg(i)), i);
        }
    }
}

TEST_F(RegistryTest, DamagedFileIsReportedWithPathAndLineAndLeftUntouched)
{
    const QByteArray damaged = "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_CURRENT_USER\\Software\\Tarnquill\\Velmora\\Options]\n"
                               "\"SlideDelay\"=dword:3\n"
                               "\"Loop\"=dword:zz\n";
    writeFileBytes(damaged);
    Registry reg(store);
    try {
        reg.openKey(kOptions, false);
        FAIL() << "a damaged file must be reported";
    } catch (const ERegistryDamaged& e) {
        EXPECT_EQ(e.path(), path);
        EXPECT_EQ(e.line(), 5);
        EXPECT_NE(QString::fromStdString(e.what()).indexOf(path), -1);
    }
    // A write must fail in the same way. Starting from an empty document instead would replace the
    // user's damaged settings with just the key X.
    EXPECT_THROW(store.update([](RegDocument& d) { d.createKey("X"); }), ERegistryDamaged);
    EXPECT_EQ(fileBytes(), damaged);
}

TEST_F(RegistryTest, MemoryModeNeverTouchesTheFile)
{
    // This text has no valid header, so reading the file at any point of the test would raise the
    // damage error.
    writeFileBytes("garbage\n");
    RegDocument initial;
    initial.createKey(kOptions).set("SlideDelay", RegValue::fromDWord(3));
    store.useMemory(initial);
    Registry reg(store);
    ASSERT_TRUE(reg.openKey(kOptions, false));
    EXPECT_EQ(reg.readInteger("SlideDelay"), 3);
    reg.writeInteger("SlideDelay", 9);
    // A second Registry on the same store finds the key too, so the document in memory belongs to
    // the store and not to one Registry.
    EXPECT_EQ(Registry(store).openKey(kOptions, false), true);
    EXPECT_EQ(fileBytes(), "garbage\n");
}

// One text and the line its fault is reported at. Lines count from 1, which leaves 0 free to mean
// that the text parses.
struct ParseCase {
    const char* name;
    QByteArray text;
    int errorLine;   // 0: parses
};

// GoogleTest finds this by its parameter type and then prints the name of the case instead of the
// raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class RegParse : public testing::TestWithParam<ParseCase> {};

TEST_P(RegParse, ReportsTheLineOfTheFault)
{
    RegParseError error;
    const auto doc = RegDocument::parse(GetParam().text, &error);
    if (GetParam().errorLine == 0) {
        EXPECT_TRUE(doc.has_value()) << error.message.toStdString();
    } else {
        // Has to be an ASSERT: with a document returned there is no fault to look at in error.
        ASSERT_FALSE(doc.has_value());
        EXPECT_EQ(error.line, GetParam().errorLine) << error.message.toStdString();
        EXPECT_FALSE(error.message.isEmpty());
    }
}

const QByteArray kHead = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RegParse,
    testing::Values(
        ParseCase{"Empty", "", 0},
        ParseCase{"HeaderOnly", "Windows Registry Editor Version 5.00\n", 0},
        ParseCase{"Utf8Bom", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n", 0},
        ParseCase{"OldHeader", "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"a\"=\"b\"\n", 0},
        ParseCase{"CrLfCommentsContinuations",
                  kHead + "; a comment\r\n\"B\"=hex:01,02,\\\r\n  03,04\r\n@=\"default\"\r\n\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n", 0},
        ParseCase{"DeletionLines", kHead + "\"x\"=-\r\n[-HKEY_CURRENT_USER\\Software\\A]\r\n\"y\"=\"ignored\"\r\n", 0},
        ParseCase{"NoHeader", "[HKEY_CURRENT_USER\\A]\n", 1},
        ParseCase{"WrongHive", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n", 2},
        ParseCase{"UnclosedKey", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A\n", 3},
        ParseCase{"ValueBeforeKey", "Windows Registry Editor Version 5.00\n\"a\"=\"b\"\n", 2},
        ParseCase{"UnquotedName", kHead + "a=\"b\"\n", 4},
        ParseCase{"UnterminatedText", kHead + "\"a\"=\"b\n", 4},
        ParseCase{"BadEscape", kHead + "\"a\"=\"b\\q\"\n", 4},
        ParseCase{"DwordTooLong", kHead + "\"a\"=dword:123456789\n", 4},
        ParseCase{"DwordEmpty", kHead + "\"a\"=dword:\n", 4},
        ParseCase{"HexNotBytes", kHead + "\"a\"=hex:1,2,345\n", 4},
        ParseCase{"UnknownData", kHead + "\"a\"=qword:1\n", 4},
        ParseCase{"InvalidUtf8", kHead + "\"a\"=\"\xff\"\n", 1}),
    [](const testing::TestParamInfo<ParseCase>& c) { return std::string(c.param.name); });

// A file edited by hand: its comments and blank lines stay where they were
// written through every write, and a comment that ends in a backslash ends
// there; only hex values go on to the next line.
TEST_F(RegistryTest, HandWrittenCommentsSurviveWritesAndEndAtTheirLine)
{
    const QByteArray handWritten = "; settings of my viewer\n"
                                   "Windows Registry Editor Version 5.00\n"
                                   "\n"
                                   "; the options, tuned by hand \\\n"
                                   "[HKEY_CURRENT_USER\\Software\\Tarnquill\\Velmora\\Options]\n"
                                   "; slower than the default\\\n"
                                   "\"SlideDelay\"=dword:00000009\n"
                                   "\n"
                                   "\n"
                                   "   ; indented, before the loop\n"
                                   "\"Loop\"=dword:00000001\n"
                                   "\"Key\"=hex:01,02,\\\n"
                                   "  03\n"
                                   "\n"
                                   "; the window\n"
                                   "[HKEY_CURRENT_USER\\Software\\Tarnquill\\Velmora\\Position]\n"
                                   "\"Left\"=dword:00000010\n"
                                   "; the end\n";
    writeFileBytes(handWritten);
    {
        Registry reg(store);
        ASSERT_TRUE(reg.openKey(kOptions, false));
        EXPECT_EQ(reg.readInteger("SlideDelay"), 9) << "the comment above did not swallow it";
        EXPECT_EQ(reg.readInteger("Loop"), 1);
        // The names come back in the order of the file, not sorted.
        EXPECT_EQ(reg.valueNames(), QStringList({"SlideDelay", "Loop", "Key"}));
        reg.writeInteger("SlideDelay", 4);
        reg.writeInteger("Aspect", 1);
        reg.deleteValue("Loop");
    }
    // Just the touched values differ from the text above. Loop is gone but the comment before it
    // stays, the hex value is joined into one line as 01,02,03, and the new Aspect follows the
    // last value of its key, ahead of the blank line and comment that lead to the next key.
    EXPECT_EQ(fileBytes(), "; settings of my viewer\n"
                           "Windows Registry Editor Version 5.00\n"
                           "\n"
                           "; the options, tuned by hand \\\n"
                           "[HKEY_CURRENT_USER\\Software\\Tarnquill\\Velmora\\Options]\n"
                           "; slower than the default\\\n"
                           "\"SlideDelay\"=dword:00000004\n"
                           "\n"
                           "\n"
                           "   ; indented, before the loop\n"
                           "\"Key\"=hex:01,02,03\n"
                           "\"Aspect\"=dword:00000001\n"
                           "\n"
                           "; the window\n"
                           "[HKEY_CURRENT_USER\\Software\\Tarnquill\\Velmora\\Position]\n"
                           "\"Left\"=dword:00000010\n"
                           "; the end\n");
}

// What a person may write around the values parses back to the same
// document once written, however the comments and keys fall.
TEST(RegDocumentText, CommentsInEveryPlaceWriteBackToTheSameDocument)
{
    const QByteArray head = "Windows Registry Editor Version 5.00\n";
    // Among these are a text without a final line break, a key that is opened twice with x deleted
    // and set again as X, values below a deleted key, and lines that end in more than one carriage
    // return.
    const QByteArray texts[] = {
        head,
        "; before the header\r\n\r\n" + head + "\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"",
        head + "[HKEY_CURRENT_USER\\A]\n; one\n\"x\"=\"1\"\n; two\n\n[HKEY_CURRENT_USER\\B]\n; three\n",
        head + "[HKEY_CURRENT_USER\\A]\n; on x\n\"x\"=\"1\"\n\"y\"=\"2\"\n; on x again\n\"x\"=-\n; before A again\n"
               "[HKEY_CURRENT_USER\\A]\n; on X\n\"X\"=\"3\"\n",
        head + "; before a deleted key\n[-HKEY_CURRENT_USER\\A]\n\"v\"=\"ignored\"\n; after\n[HKEY_CURRENT_USER\\C]\n",
        head + "\n\n\n[HKEY_CURRENT_USER\\A]\n   \n\t; tab\\\n@=hex:01,\\\n  02\n\n\n",
        head + "[HKEY_CURRENT_USER\\A]\r\r\n; stray returns \r\r\n\"x\"=\"1\"\r\n",
    };
    for (const QByteArray& text : texts) {
        RegParseError error;
        const auto doc = RegDocument::parse(text, &error);
        ASSERT_TRUE(doc.has_value()) << text.toStdString() << "\n" << error.message.toStdString();
        // The written text may differ from what was typed, so the documents are compared and not
        // the source. The second writing must equal the first, or a file would keep changing with
        // each save.
        const auto back = RegDocument::parse(doc->toText(), &error);
        ASSERT_TRUE(back.has_value()) << doc->toText().toStdString();
        EXPECT_TRUE(*back == *doc) << text.toStdString() << "\n---\n" << doc->toText().toStdString();
        EXPECT_EQ(back->toText(), doc->toText());
    }
}

TEST(RegDocumentText, WrittenTextParsesBackToTheSameDocument)
{
    RegDocument doc;
    RegKey& k = doc.createKey("Software\\Tarnquill\\Velmora");
    k.set("ProgVersion", RegValue::fromString("1.10"));
    k.set("InstalledOn", RegValue::fromBinary(QByteArray(8, '\x41')));
    // 100 bytes take 200 digits and 99 commas, far more than one line may hold, so this value has
    // to wrap.
    k.set("Long", RegValue::fromBinary(QByteArray(100, '\x7f')));
    // A raw line break inside the quotes would end the value, so the text has to come back from
    // some written form that holds none.
    k.set("Lines", RegValue::fromString("a\r\nb"));
    // The length is given because the conversion would otherwise stop at the first zero and leave
    // just the x.
    k.set("Zeros", RegValue::fromString(QString::fromUtf8("x\0\0", 3)));
    doc.createKey("Software\\Tarnquill\\Velmora\\MainToolbar").set("DockRow", RegValue::fromString("0"));
    RegParseError error;
    const auto back = RegDocument::parse(doc.toText(), &error);
    ASSERT_TRUE(back.has_value()) << error.message.toStdString() << "\n" << doc.toText().toStdString();
    EXPECT_TRUE(*back == doc);
    EXPECT_EQ(back->key("Software\\Tarnquill\\Velmora")->find("Zeros")->text, QString::fromUtf8("x\0\0", 3))
        << "zeros at the end of a text are kept";
    // Spaces around a key's name are not part of it.
    EXPECT_EQ(RegDocument::normalise(" \\Software \\ Tarnquill\\\\Velmora\t"), "Software\\Tarnquill\\Velmora");
    // The limit of 80 counts the backslash that continues a line but not the line break, which
    // split removes.
    for (const QByteArray& line : doc.toText().split('\n')) {
        EXPECT_LE(line.size(), 80) << "long hex values wrap as the registry editor's do";
    }
}

} // namespace
