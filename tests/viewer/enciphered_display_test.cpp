// Enciphered files shown in the window: deciphered into memory and shown by
// the kind of their inner name, with no plaintext file at any moment.

#include "viewerfixture.h"

#include "controls/timage.h"
#include "crypto/agefile.h"
#include "crypto/blowunit.h"
#include "crypto/passstore.h"
#include "platform/paths.h"
#include "platform/registry/registry.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "resources/strings.h"
#include "viewer/showfile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The kept files of the FrozenFiles test open under this phrase, so changing it means making those
// files anew.
const QString kPhrase = QStringLiteral("frozen fixture pass");

// Adds to the viewer fixture a private temporary folder, a helper that enciphers files, and a
// start with a stored pass phrase. Tests encipher their files first, then call
// startWithPassPhrase, then show files through form and look at its views and at the collected
// messages.
class EncipheredDisplayTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        // A temporary folder of the test's own, so that nothing else writes
        // there while it is watched.
        QDir().mkpath(home.path() + "/tmp");
        // The environment belongs to the whole process, so the old value is kept for TearDown;
        // otherwise later tests would inherit a folder of this one.
        savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", (home.path() + "/tmp").toLocal8Bit());
    }
    void TearDown() override
    {
        // The base goes first, so that whatever it takes down still sees the test's own TMPDIR.
        ViewerTest::TearDown();
        qputenv("TMPDIR", savedTmp);
    }

    // Enciphers plain under phrase into the files folder, as the program's
    // batch command does.
    QString encipher(const QString& name, const QByteArray& plain, const QString& phrase = kPhrase)
    {
        // The plaintext lies beside the tmp folder, not in it, and is removed once enciphered, so
        // a later search of the temporary folder cannot meet it.
        const QString plainPath = home.path() + "/plain.bin";
        testsupport::writeFile(plainPath, plain);
        TBlowFish cipher;
        cipher.setKey(phrase.toStdString());
        cipher.setInputFilePath(QFile::encodeName(plainPath).toStdString());
        cipher.setOutputFilePath(QFile::encodeName(folder(name)).toStdString());
        cipher.EncipherData(false);
        QFile::remove(plainPath);
        return folder(name);
    }

    // Starts the program twice: the phrase is written into the settings after the first start, and
    // the second start has to read it from there, as in real use. The command line goes to the
    // second start only, when the phrase is already available for a file named on it.
    void startWithPassPhrase(const QString& phrase = kPhrase, const QStringList& commandLine = {})
    {
        start();
        {
            // The inner scope ends the Registry object before the program is finished and started
            // again.
            Registry reg;
            reg.openKey(settingsstore::kOptionsKey, false);
            // The settings hold the phrase enciphered under the storage key, so it has to be
            // written in that form to be read back.
            reg.writeString("PassPhrase", QString::fromStdString(passstore::EncryptString(phrase.toStdString(),
                                                                                          passstore::storageKey())));
        }
        finish();
        start(commandLine);
        ASSERT_EQ(form->passPhrase(), phrase);
        // Messages of the two starts are dropped, so that tests count only those of their own
        // steps.
        messages.clear();
    }

    static QByteArray pictureBytes(QSize size, const char* format)
    {
        return testsupport::pictureBytes(size, format, QColor(40, 90, 200));
    }

    // The closing slash matters: the value is compared with the program's own temporary folder and
    // is joined directly with the shown name.
    QString tempFolder() const { return home.path() + "/tmp/"; }
    const std::vector<Message>& shownMessages() const { return messages; }

    QByteArray savedTmp;
};

// Taking off the outer extension leaves the inner name, whose extension picks the view. A file
// whose inner name has no known kind changes ShownFile but leaves the view as it was, without a
// message.
TEST_F(EncipheredDisplayTest, KindFollowsTheInnerName)
{
    const QString report = encipher("report.txt.kqf", "quarterly report");
    // Capitals in either extension must not matter, and the inner name keeps its spelling.
    const QString scan = encipher("Scan.BMP.KQF", pictureBytes({30, 20}, "BMP"));
    const QString notes = encipher("notes.kqf", "no inner extension");
    const QString bare = encipher(".kqf", "four characters");
    startWithPassPhrase();
    // Proves that the program took up the test's TMPDIR; the expected names below are built on it.
    ASSERT_EQ(paths::tempFolder(), tempFolder());
    struct Case {
        QString path;
        QString shownName;
        QWidget* view;   // nullptr: what was shown stays
    };
    // The shown name is "~" and the name without its last extension: "Scan.BMP.KQF" gives
    // "~Scan.BMP", and ".kqf" leaves nothing but "~".
    const Case cases[] = {
        {report, "~report.txt", form->Memo1()},
        {scan, "~Scan.BMP", form->Image1},
        {notes, "~notes", nullptr},
        {bare, "~", nullptr},
    };
    for (const Case& c : cases) {
        // Puts a known text into the memo before each case, so that the cases without a view can
        // be seen to have left it alone.
        form->ShowFile(folder("report.txt.kqf"));
        ASSERT_EQ(form->Memo1()->toPlainText(), "quarterly report");
        form->ShowFile(c.path);
        EXPECT_EQ(form->ShownFile, tempFolder() + c.shownName);
        // ShownFile is a name only; no file may stand behind it.
        EXPECT_FALSE(QFile::exists(form->ShownFile)) << c.shownName.toStdString();
        if (c.view == form->Image1) {
            EXPECT_FALSE(form->Image1->isHidden());
            EXPECT_EQ(form->Image1->pictureSize(), QSize(30, 20));
        } else {
            // Serves the report itself as well as the two files of no known kind: in all three the
            // memo ends up visible with the report's text.
            EXPECT_FALSE(form->Memo1()->isHidden()) << c.shownName.toStdString();
            EXPECT_EQ(form->Memo1()->toPlainText(), "quarterly report") << c.shownName.toStdString();
        }
    }
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(EncipheredDisplayTest, EveryPictureFormatShowsFromMemory)
{
    // Photos of each format, enciphered under their own names: each decoder
    // reads the deciphered bytes in memory, fitted and at natural size.
    struct Case {
        const char* corpus;
        const char* name;
        QSize natural;
    };
    // The inner extensions are those of the corpus formats, one of them in capitals; natural is
    // the size expected when the picture is not fitted.
    const Case cases[] = {
        {"heic/libheif_example.heic", "photo.heic.kqf", {1280, 854}},
        {"avif/libavif_abc_color_irot_alpha_irot.avif", "turned.AVIF.kqf", {256, 512}},
        {"jxl/jxlconf_bench_oriented_brg.jxl", "oriented.jxl.kqf", {606, 500}},
        {"webp/libwebp_lossy_alpha1.webp", "web.webp.kqf", {1000, 307}},
        {"tiff/pillow_hopper_lzw.tif", "scan.tif.kqf", {128, 128}},
        {"png/pngsuite_basn6a08.png", "shot.png.kqf", {32, 32}},
        {"gif/pillow_chi.gif", "anim.gif.kqf", {320, 240}},
    };
    for (const Case& c : cases) {
        encipher(c.name, testsupport::readFile(testsupport::corpusDir() + "/" + c.corpus));
    }
    startWithPassPhrase();
    for (const bool fit : {false, true}) {
        // The settings are changed directly and take effect with the next ShowFile.
        form->CurrentSettings.Stretch = fit;
        form->CurrentSettings.Aspect = true;
        for (const Case& c : cases) {
            form->ShowFile(folder(c.name));
            EXPECT_TRUE(shownMessages().empty()) << c.name;
            EXPECT_FALSE(form->Image1->isHidden()) << c.name;
            EXPECT_TRUE(form->Image1->hasPicture()) << c.name;
            // The natural size is compared only without fitting; with fitting it is enough that a
            // picture is shown.
            if (!fit) {
                EXPECT_EQ(form->Image1->pictureSize(), c.natural) << c.name;
            }
            EXPECT_FALSE(QFile::exists(form->ShownFile)) << c.name;
            // Keeps a message about one format from failing the formats after it.
            messages.clear();
        }
    }
}

// Files made once and kept: a change of the format or of the key handling
// fails here even when enciphering and deciphering still agree.
TEST_F(EncipheredDisplayTest, FrozenFiles)
{
    for (const char* name : {"picture.jpg.kqf", "text.txt.kqf", "damaged_length.txt.kqf", "wrong_pass_phrase.jpg.kqf"}) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/tests/viewer/data/") + name, folder(name))) << name;
    }
    startWithPassPhrase();

    form->ShowFile(folder("picture.jpg.kqf"));
    ASSERT_TRUE(form->Image1->hasPicture());
    EXPECT_EQ(form->Image1->pictureSize(), QSize(48, 32));
    const QImage pixels = form->Image1->pixels();
    // One point near the top left and one near the bottom right of the 48x32 picture. JPEG shifts
    // colours a little, so each channel is held to a range: the corner is yellowish, the rest
    // blue.
    const QColor corner = pixels.pixelColor(4, 4);
    const QColor rest = pixels.pixelColor(40, 26);
    EXPECT_TRUE(corner.red() > 180 && corner.green() > 160 && corner.blue() < 90) << corner.name().toStdString();
    EXPECT_TRUE(rest.red() < 70 && rest.blue() > 160) << rest.name().toStdString();

    form->ShowFile(folder("text.txt.kqf"));
    EXPECT_EQ(form->Memo1()->toPlainText(), "Frozen text\nline two\n");

    // 19 bytes: the last block is completed with zero bytes and deciphers
    // to unrelated bytes; the two whole blocks are intact.
    form->ShowFile(folder("damaged_length.txt.kqf"));
    // Blocks are 8 bytes long, so 19 bytes hold two whole blocks and 3 bytes more. The two whole
    // ones give 16 characters, which is exactly "Frozen text\nline".
    EXPECT_TRUE(form->Memo1()->toPlainText().startsWith("Frozen text\nline")) << form->Memo1()->toPlainText().toStdString();
    EXPECT_NE(form->Memo1()->toPlainText(), "Frozen text\nline two\n");

    // The shortened text was shown without complaint; the message counted next therefore belongs
    // to the picture alone.
    ASSERT_TRUE(shownMessages().empty());
    form->ShowFile(folder("wrong_pass_phrase.jpg.kqf"));
    // ASSERT, because the lines below index the first message.
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].text, LoadStr(Msg::PictureNotDeciphered) + kJoin + LoadStr(Msg::CheckPassPhrase));
    EXPECT_EQ(shownMessages()[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(form->Image1->hasPicture());
}

// With this cipher a wrong phrase still yields bytes, only unrelated ones. A text is therefore
// shown as nonsense without a message, whereas a picture fails to decode and that failure is what
// brings up the message.
TEST_F(EncipheredDisplayTest, WrongOrEmptyPassPhrase)
{
    const QString photo = encipher("photo.jpg.kqf", pictureBytes({64, 48}, "JPG"));
    const QString diary = encipher("diary.txt.kqf", "Dear diary, today nothing happened.");
    startWithPassPhrase(QStringLiteral("not the right one"));
    for (const bool empty : {false, true}) {
        if (empty) {
            // The second round empties the phrase in the running program, which has to behave just
            // like a wrong one.
            form->setPassPhrase(QString());
        }
        // Cleared before the text is shown, so the single message expected after the picture also
        // proves that the text gave none.
        messages.clear();
        form->ShowFile(diary);
        EXPECT_FALSE(form->Memo1()->isHidden());
        EXPECT_FALSE(form->Memo1()->toPlainText().isEmpty());
        EXPECT_FALSE(form->Memo1()->toPlainText().contains("diary"));
        form->ShowFile(photo);
        ASSERT_EQ(shownMessages().size(), 1u) << empty;
        EXPECT_EQ(shownMessages()[0].text, LoadStr(Msg::PictureNotDeciphered) + kJoin + LoadStr(Msg::CheckPassPhrase));
        EXPECT_FALSE(form->Image1->hasPicture());
        // The nonsense of the text shown before must not stay behind when the picture fails.
        EXPECT_TRUE(form->Memo1()->toPlainText().isEmpty());
    }
}

TEST_F(EncipheredDisplayTest, PaddingIsNotShown)
{
    struct Case {
        const char* name;
        QByteArray plain;
        QString shown;
    };
    // Lengths around the 8-byte block: 1, 7 and 9 bytes need filling up, 8 do not. A zero inside
    // the text is content and shows as U+FFFD. The two wide texts are UTF-16 whose last character
    // ends in a zero byte: with 6 bytes padding follows it, with 8 none does. Cutting every zero
    // at the end would damage that last character. Explicit lengths keep the literals from ending
    // at their first zero.
    const Case cases[] = {
        {"one.txt.kqf", "a", "a"},
        {"seven.txt.kqf", "1234567", "1234567"},
        {"eight.txt.kqf", "12345678", "12345678"},
        {"nine.txt.kqf", "123456789", "123456789"},
        {"inner.txt.kqf", QByteArray("a\0b", 3), QStringLiteral("a\uFFFDb")},
        {"wide.txt.kqf", QByteArray("\xFF\xFEh\0i\0", 6), "hi"},
        {"wideodd.txt.kqf", QByteArray("\xFF\xFEh\0i\0!\0", 8), "hi!"},
    };
    for (const Case& c : cases) {
        encipher(c.name, c.plain);
    }
    // 18 bytes, so the rich text too is followed by padding after its closing brace.
    encipher("letter.rtf.kqf", "{\\rtf1\\ansi Hello}");
    startWithPassPhrase();
    for (const Case& c : cases) {
        form->ShowFile(folder(c.name));
        EXPECT_EQ(form->Memo1()->toPlainText(), c.shown) << c.name;
    }
    form->ShowFile(folder("letter.rtf.kqf"));
    EXPECT_FALSE(form->RichEdit1()->isHidden());
    EXPECT_EQ(form->RichEdit1()->toPlainText(), "Hello");
    EXPECT_TRUE(shownMessages().empty());
}

// Watches the temporary folder and the enciphered files' folder while a
// picture, a text and a rich text are shown: nothing may be created there.
TEST_F(EncipheredDisplayTest, NoFileIsCreatedWhileShowing)
{
    // Everything that writes into the two folders, enciphering and starting included, comes before
    // the watch begins; otherwise the test would report its own files.
    encipher("photo.jpg.kqf", pictureBytes({64, 48}, "JPG"));
    encipher("diary.txt.kqf", "Dear diary");
    encipher("letter.rtf.kqf", "{\\rtf1\\ansi Hello}");
    startWithPassPhrase();

    // Non-blocking, so that the read below returns at once with -1 when nothing happened, instead
    // of waiting for an event.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    // The watch also catches a file that is created and removed again while showing, which a
    // listing afterwards would miss. IN_MOVED_TO covers a file written elsewhere and renamed into
    // the folder.
    const std::uint32_t events = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY;
    ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(tempFolder()).constData(), events), 0);
    ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(folder()).constData(), events), 0);

    form->ShowFile(folder("photo.jpg.kqf"));
    EXPECT_TRUE(form->Image1->hasPicture());
    form->ShowFile(folder("diary.txt.kqf"));
    EXPECT_EQ(form->Memo1()->toPlainText(), "Dear diary");
    form->ShowFile(folder("letter.rtf.kqf"));
    EXPECT_EQ(form->RichEdit1()->toPlainText(), "Hello");

    // The events are read in place through a cast pointer, so the buffer needs the alignment of
    // the event structure.
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = ::read(watcher, buffer, sizeof buffer);
    std::vector<std::string> created;
    // Events vary in length: each is a header followed by len bytes of name, and the next one
    // starts right after. With n at -1 the loop does not run.
    for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // An event about the watched folder itself carries no name.
        created.emplace_back(event->len > 0 ? event->name : "?");
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    ::close(watcher);
    // The streamed part is evaluated only on failure, when the list has an element, so front() is
    // not called on an empty list.
    EXPECT_TRUE(created.empty()) << created.front();
    // Hidden and system entries are listed too, so that a leftover with a leading dot is found.
    EXPECT_TRUE(QDir(tempFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

TEST_F(EncipheredDisplayTest, EveryWayToTheViewDeciphers)
{
    const QString photo = encipher("photo.jpg.kqf", pictureBytes({64, 48}, "JPG"));
    encipher("other.jpg.kqf", pictureBytes({16, 16}, "JPG"));
    // The first way is the command line: the picture must be on view as soon as the program has
    // started.
    startWithPassPhrase(kPhrase, {photo});
    EXPECT_EQ(form->Image1->pictureSize(), QSize(64, 48)) << "command line";

    // Shows a 16x16 picture between the ways, so that 64x48 afterwards can only come from the step
    // being tested. The ASSERT leaves just the lambda, not the test.
    const auto reset = [this] {
        form->ShowFile(folder("other.jpg.kqf"));
        ASSERT_EQ(form->Image1->pictureSize(), QSize(16, 16));
    };
    reset();
    form->dropFiles({photo});
    EXPECT_EQ(form->Image1->pictureSize(), QSize(64, 48)) << "drop";

    reset();
    const int index = form->FileListBox1->indexOf("photo.jpg.kqf");
    ASSERT_GE(index, 0);
    // Clears the selection first, so that the photo is the only file selected when the change
    // handler is called by hand.
    form->UnSelAllButtonClick();
    form->FileListBox1->setItemIndex(index);
    form->FileListBox1->setSelected(index, true);
    form->FileListBox1Change();
    EXPECT_EQ(form->Image1->pictureSize(), QSize(64, 48)) << "selection";

    reset();
    // No new selection is made: the list still has the photo chosen from the step before, and the
    // double click must open that and not the picture shown by reset.
    form->FileListBox1DblClick();
    EXPECT_EQ(form->Image1->pictureSize(), QSize(64, 48)) << "double click";
    EXPECT_TRUE(shownMessages().empty());
}

} // namespace

namespace {

// An age file of plain under phrase in the files folder, at a low work
// factor so that each derivation is quick.
QString ageFile(const QString& path, const QByteArray& plain, const QString& phrase = kPhrase)
{
    // A named variable, because the span given to the writer only points at these bytes and they
    // must outlive its use.
    const QByteArray utf8 = phrase.toUtf8();
    AgeWriter writer(std::span(reinterpret_cast<const std::uint8_t*>(utf8.constData()), std::size_t(utf8.size())), 4);
    const std::vector<std::uint8_t> file =
        writer.encipher(std::span(reinterpret_cast<const std::uint8_t*>(plain.constData()), std::size_t(plain.size())));
    testsupport::writeFile(path, QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())));
    return path;
}

} // namespace

// Unlike the block cipher's files, age files are authenticated, so a wrong phrase and damaged
// content can be told apart. Texts and rich texts are refused too, where the other format would
// show nonsense.
TEST_F(EncipheredDisplayTest, AgeFilesShowEveryKindAndRefuseWrongOrDamaged)
{
    const QByteArray rtf = "{\\rtf1\\ansi rich notes from age}";
    const QString photo = ageFile(folder("photo.png.age"), pictureBytes({33, 21}, "PNG"));
    const QString diary = ageFile(folder("diary.txt.age"), "Dear diary, age kept this.");
    const QString letter = ageFile(folder("letter.rtf.age"), rtf);
    // The content decides: an age file named ".kqf" is read as age.
    const QString renamed = ageFile(folder("renamed.txt.kqf"), "renamed but still age");
    startWithPassPhrase();
    form->ShowFile(photo);
    EXPECT_EQ(form->Image1->pictureSize(), QSize(33, 21));
    form->ShowFile(diary);
    EXPECT_EQ(form->Memo1()->toPlainText(), "Dear diary, age kept this.");   // exact length, no padding
    form->ShowFile(letter);
    EXPECT_TRUE(form->RichEdit1()->toPlainText().contains("rich notes from age"));
    form->ShowFile(renamed);
    EXPECT_EQ(form->Memo1()->toPlainText(), "renamed but still age");
    EXPECT_TRUE(shownMessages().empty());

    // A damaged file (a payload byte flipped) and a ".age" without the age
    // header are named as damaged; a wrong pass phrase gives the picture
    // message, for every kind, and shows nothing.
    QByteArray flipped = testsupport::readFile(diary);
    // The third byte from the end belongs to the payload, so the header stays intact and the
    // phrase is still accepted; only the check of the content fails. The exclusive or with 1
    // changes the byte whatever its value.
    flipped[flipped.size() - 3] = char(flipped[flipped.size() - 3] ^ 0x01);
    const QString damaged = folder("damaged.txt.age");
    testsupport::writeFile(damaged, flipped);
    const QString headless = folder("headless.txt.age");
    // The name alone promises age here. Without the header the file must be called damaged, not
    // shown as plain text.
    testsupport::writeFile(headless, "not an age file at all, just text");
    const QString wrong = viewing::pictureNotDeciphered();
    struct Case {
        QString path;
        QString phrase;
        QString message;
    };
    const Case cases[] = {
        {damaged, kPhrase, viewing::fileDamaged(damaged)},
        {headless, kPhrase, viewing::fileDamaged(headless)},
        {photo, "not the right one", wrong},
        {diary, "not the right one", wrong},
        {letter, "not the right one", wrong},
    };
    for (const Case& c : cases) {
        // Set for each case, since the case before may have left the wrong phrase behind.
        form->setPassPhrase(c.phrase);
        form->ShowFile(diary == c.path ? photo : diary);   // something shown before
        // Under a wrong phrase the file shown beforehand gives a message of its own, which must
        // not be counted.
        messages.clear();
        form->ShowFile(c.path);
        ASSERT_EQ(shownMessages().size(), 1u) << c.path.toStdString();
        EXPECT_EQ(shownMessages()[0].text, c.message) << c.path.toStdString();
        EXPECT_FALSE(form->Image1->hasPicture()) << c.path.toStdString();
        EXPECT_TRUE(form->Memo1()->toPlainText().isEmpty()) << c.path.toStdString();
        EXPECT_TRUE(form->RichEdit1()->toPlainText().isEmpty()) << c.path.toStdString();
    }
    // Were the two texts equal, the cases above could not tell damage from a wrong phrase.
    EXPECT_NE(viewing::fileDamaged(damaged), wrong);
}

// Deriving a key from a phrase is slow by design, so a derived key is kept for showing the file
// again, and must go as soon as the phrase it came from is replaced.
TEST_F(EncipheredDisplayTest, AgeKeysAreDerivedOnceAndWipedWithThePassPhrase)
{
    const QString first = ageFile(folder("first.txt.age"), "first");
    startWithPassPhrase();
    form->ShowFile(first);
    ASSERT_EQ(form->Memo1()->toPlainText(), "first");
    // Taken as a baseline: the test asks only that showing the same file again adds no derivation,
    // not how many the first showing needed.
    const std::uint64_t derived = form->m_ageKeys.derivations();
    EXPECT_EQ(form->m_ageKeys.size(), 1u);
    form->ShowFile(first);
    EXPECT_EQ(form->Memo1()->toPlainText(), "first");
    EXPECT_EQ(form->m_ageKeys.derivations(), derived);
    form->setPassPhrase(QStringLiteral("another pass phrase"));
    // The keys go with the change of phrase itself, before another file is shown.
    EXPECT_EQ(form->m_ageKeys.size(), 0u);
    form->setPassPhrase(QString());
    EXPECT_EQ(form->m_ageKeys.size(), 0u);
}
