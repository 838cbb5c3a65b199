// Files and folders that change under the program: a picture swapped for
// garbage or removed after it was listed, an enciphered file cut short before
// or while it is shown, a folder removed or made unreadable while it is
// browsed, during a slide show and during a batch. Each is reported, and the
// program goes on.

#include "viewerfixture.h"

#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "crypto/blowunit.h"
#include "dialogs/selfolder.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "resources/strings.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>

#include <algorithm>
#include <functional>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const QString kPhrase = QStringLiteral("a pass phrase for faults");

class FaultsTest : public ViewerTest {
public:
    static QByteArray pictureBytes(QSize size, const char* format)
    {
        return testsupport::pictureBytes(size, format, QColor(30, 140, 70));
    }

    // Enciphers plain under the test's pass phrase to path.
    void encipher(const QString& path, const QByteArray& plain)
    {
        const QString plainPath = home.path() + "/plain.bin";
        testsupport::writeFile(plainPath, plain);
        TBlowFish cipher;
        cipher.setKey(kPhrase.toStdString());
        cipher.setInputFilePath(QFile::encodeName(plainPath).toStdString());
        cipher.setOutputFilePath(QFile::encodeName(path).toStdString());
        cipher.EncipherData(false);
        QFile::remove(plainPath);
    }

    static void truncate(const QString& path, qint64 size) { ASSERT_TRUE(QFile::resize(path, size)); }

    // Starts browsing the files folder with the pass phrase set.
    void startBrowsing()
    {
        start();
        form->setPassPhrase(kPhrase);
        form->DirectoryListBox1->setDirectory(folder());
        messages.clear();
    }

    using FolderHook = std::function<void(const QString&)>;
    void startShowIn(const QString& gone, const FolderHook& prepare);
    void slideShowLosesItsFolder(const FolderHook& lose);
    void batchLosesItsFolder(const FolderHook& lose, const FolderHook& prepare = {});

    // A good picture still shows: the program went on.
    void expectTheProgramGoesOn()
    {
        messages.clear();
        form->ShowFile(folder("good.bmp"));
        EXPECT_TRUE(form->Image1->hasPicture());
        EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();
        EXPECT_TRUE(form->updatesEnabled());
    }
};

TEST_F(FaultsTest, FilesReplacedBetweenListingAndShowing)
{
    const QString unknown = LoadStr(Msg::UnknownPictureFormat);
    const QString notDeciphered = LoadStr(Msg::PictureNotDeciphered) + kJoin + LoadStr(Msg::CheckPassPhrase);
    const QString cutShort = LoadStr(Msg::EncipheredCutShort);
    const auto gone = [this](const char* name) {
        return LoadStr(Msg::UnableToRead).arg(folder(name), "No such file or directory");
    };
    const auto empty = [](const char* name) { return LoadStr(Msg::EncipheredEmpty).arg(name); };
    struct Case {
        const char* name;
        std::function<void(FaultsTest&, const QString& path)> make;     // before the listing
        std::function<void(FaultsTest&, const QString& path)> change;   // after it
        QString message;   // empty: shown without one
        bool picture;      // a picture is shown
        bool damaged = false;   // the status bar says the file was cut short
    };
    const Case cases[] = {
        {"photo.jpg", [](FaultsTest&, const QString& p) { testsupport::writeFile(p, pictureBytes({40, 30}, "JPG")); },
         [](FaultsTest&, const QString& p) { testsupport::writeFile(p, "garbage, not a picture at all"); }, unknown,
         false},
        {"photo.jpg", [](FaultsTest&, const QString& p) { testsupport::writeFile(p, pictureBytes({40, 30}, "JPG")); },
         [](FaultsTest&, const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, gone("photo.jpg"), false},
        {"scan.bmp", [](FaultsTest&, const QString& p) { testsupport::writeFile(p, pictureBytes({40, 30}, "BMP")); },
         [](FaultsTest&, const QString& p) { truncate(p, 20); }, unknown, false},
        {"photo.jpg.kqf", [](FaultsTest& t, const QString& p) { t.encipher(p, pictureBytes({40, 30}, "JPG")); },
         [](FaultsTest&, const QString& p) { truncate(p, 13); }, notDeciphered + kJoin + cutShort, false},
        {"photo.jpg.kqf", [](FaultsTest& t, const QString& p) { t.encipher(p, pictureBytes({40, 30}, "JPG")); },
         [](FaultsTest&, const QString& p) { truncate(p, 0); }, empty("photo.jpg.kqf"), false},
        {"photo.jpg.kqf", [](FaultsTest& t, const QString& p) { t.encipher(p, pictureBytes({40, 30}, "JPG")); },
         [](FaultsTest&, const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, gone("photo.jpg.kqf"), false},
        {"photo.jpg.kqf", [](FaultsTest& t, const QString& p) { t.encipher(p, pictureBytes({40, 30}, "JPG")); },
         [](FaultsTest&, const QString& p) { testsupport::writeFile(p, QByteArray(1000, 'x')); }, notDeciphered,
         false},
        {"diary.txt.kqf", [](FaultsTest& t, const QString& p) { t.encipher(p, "Dear diary, a long enough entry."); },
         [](FaultsTest&, const QString& p) { truncate(p, 13); }, QString(), false, true},
        {"diary.txt.kqf", [](FaultsTest& t, const QString& p) { t.encipher(p, "Dear diary, a long enough entry."); },
         [](FaultsTest&, const QString& p) { truncate(p, 0); }, empty("diary.txt.kqf"), false},
        {"diary.txt.kqf", [](FaultsTest& t, const QString& p) { t.encipher(p, "Dear diary, a long enough entry."); },
         [](FaultsTest&, const QString& p) { truncate(p, 24); }, QString(), false, false},
    };
    testsupport::writeFile(folder("good.bmp"), pictureBytes({10, 10}, "BMP"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder(c.name);
        c.make(*this, path);
        startBrowsing();
        if (QString(c.name).endsWith(".kqf")) {
            form->EncryptedFilesMenuClick();
        }
        ASSERT_GE(form->FileListBox1->indexOf(c.name), 0) << "listed";
        c.change(*this, path);
        messages.clear();
        form->ShowFile(path);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, c.message);
            EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
        }
        EXPECT_EQ(form->Image1->hasPicture(), c.picture);
        EXPECT_EQ(form->StatusBar->Text().contains(cutShort), c.damaged) << form->StatusBar->Text().toStdString();
        if (c.damaged) {
            // Shown all the same: the first block is the plaintext's.
            EXPECT_TRUE(form->Memo1()->toPlainText().startsWith("Dear dia"));
        }
        expectTheProgramGoesOn();
        finish();
        QFile::remove(path);
    }
}

// A shown picture is shown again when the window changes size; by then its
// enciphered file may have been cut short.
TEST_F(FaultsTest, AnEncipheredPictureCutShortWhileShown)
{
    testsupport::writeFile(folder("good.bmp"), pictureBytes({10, 10}, "BMP"));
    const QString path = folder("photo.jpg.kqf");
    const QByteArray jpeg = pictureBytes({120, 90}, "JPG");
    for (const qint64 kept : {qint64(0), qint64(13), qint64(jpeg.size() / 2)}) {
        SCOPED_TRACE(kept);
        encipher(path, jpeg);
        startBrowsing();
        form->EncryptedFilesMenuClick();
        form->ShowFile(path);
        ASSERT_TRUE(form->Image1->hasPicture());
        ASSERT_TRUE(messages.empty());
        truncate(path, kept);
        form->resize(form->size() + QSize(40, 30));
        form->FormResize();
        // Cut to nothing or a block: no picture and the one message. Cut in
        // half: libjpeg shows what it has.
        // Cut to nothing, it is said to be empty; cut inside a block, that
        // it is damaged.
        if (kept < 64) {
            const QString expected = kept == 0 ? LoadStr(Msg::EncipheredEmpty).arg("photo.jpg.kqf")
                                               : LoadStr(Msg::PictureNotDeciphered) + kJoin +
                                                     LoadStr(Msg::CheckPassPhrase) + kJoin +
                                                     LoadStr(Msg::EncipheredCutShort);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, expected);
            EXPECT_FALSE(form->Image1->hasPicture());
        } else {
            EXPECT_LE(messages.size(), 1u);
        }
        expectTheProgramGoesOn();
        finish();
    }
}

// Three pictures in the folder gone (made ready by prepare), browsed, and a
// slide show of them started.
void FaultsTest::startShowIn(const QString& gone, const FolderHook& prepare)
{
    QDir().mkpath(gone);
    if (prepare) {
        prepare(gone);
    }
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        testsupport::writeFile(gone + "/" + name, pictureBytes({12, 12}, "BMP"));
    }
    testsupport::writeFile(folder("good.bmp"), pictureBytes({10, 10}, "BMP"));
    start();
    form->DirectoryListBox1->setDirectory(gone);
    ASSERT_EQ(form->FileListBox1->count(), 3);
    form->CurrentSettings.Loop = false;
    form->SelAllButtonClick();
    form->SlideShowButtonClick();
    ASSERT_TRUE(form->Timer1.isActive());
}

// A folder lost (by lose) while it is browsed and during a slide show of
// its pictures: each slide that cannot be read is reported in the status
// bar (a box would halt the show), the show ends, and the program goes on.
void FaultsTest::slideShowLosesItsFolder(const FolderHook& lose)
{
    const QString gone = folder("gone");
    ASSERT_NO_FATAL_FAILURE(startShowIn(gone, {}));
    lose(gone);
    messages.clear();
    // A box only once the show has ended and given the commands back (its
    // end shows the list's first entry again).
    std::vector<bool> showEnded;
    sink.onMessage = [&](const QString& text, QMessageBox::Icon icon) {
        messages.push_back({text, icon});
        showEnded.push_back(form->SelAllButton->isEnabled());
        return answer;
    };
    QStringList reported;
    for (int tick = 0; tick < 6 && form->Timer1.isActive(); ++tick) {
        form->Timer1Timer();
        reported.append(form->StatusBar->Text());
    }
    EXPECT_FALSE(form->Timer1.isActive()) << "the show ends";
    EXPECT_LE(messages.size(), 1u);
    EXPECT_EQ(std::count(showEnded.begin(), showEnded.end(), false), 0) << "no box during the show";
    sink.onMessage = [this](const QString& text, QMessageBox::Icon icon) {
        messages.push_back({text, icon});
        return answer;
    };
    EXPECT_FALSE(reported.filter("Unable to read the file").isEmpty()) << reported.join(" | ").toStdString();
    EXPECT_FALSE(form->Image1->hasPicture());

    messages.clear();
    form->ShowFile(gone + "/b.bmp");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Unable to read the file \"%1/b.bmp\": ").arg(gone)))
        << messages[0].text.toStdString();
    expectTheProgramGoesOn();
}

// The batch's input folder is lost (by lose) after the first file: the
// first output is whole, nothing else is made, and the program goes on.
void FaultsTest::batchLosesItsFolder(const FolderHook& lose, const FolderHook& prepare)
{
    const QString in = folder("in");
    const QString out = home.path() + "/out";
    QDir().mkpath(in);
    if (prepare) {
        prepare(in);
    }
    QDir().mkpath(out);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        testsupport::writeFile(in + "/" + name, QByteArray("plain text of ") + name);
    }
    testsupport::writeFile(folder("good.bmp"), pictureBytes({10, 10}, "BMP"));
    // b's output exists: the overwrite question comes between a and b, and
    // the folder goes while it is asked.
    testsupport::writeFile(out + "/b.txt.kqf", "old");
    start();
    form->DirectoryListBox1->setDirectory(in);
    form->setPassPhrase(kPhrase);
    form->TextFilesMenuClick();
    form->SelAllButtonClick();
    ASSERT_EQ(form->FileListBox1->selCount(), 3);
    dialogAnswer = [out](QDialog& dialog) {
        if (auto* select = qobject_cast<TSelectFolder*>(&dialog)) {
            select->OutFolderListBox->insertItem(0, out);
            select->OutFolderListBox->setCurrentRow(0);
            select->DeleteCheckBox->setChecked(false);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    bool removed = false;
    sink.onMessage = [&](const QString& text, QMessageBox::Icon icon) {
        messages.push_back({text, icon});
        if (icon == QMessageBox::Question && !removed) {
            lose(in);
            removed = true;
        }
        return QMessageBox::Yes;
    };
    form->EncryptButtonClick();
    ASSERT_TRUE(removed);
    // a was enciphered whole before the folder went.
    EXPECT_EQ(testsupport::readFile(out + "/a.txt.kqf").size(), 24);
    // b's old output is kept or replaced whole; c made nothing.
    const QByteArray b = testsupport::readFile(out + "/b.txt.kqf");
    EXPECT_TRUE(b == "old" || b.size() == 24) << b.size();
    EXPECT_FALSE(QFile::exists(out + "/c.txt.kqf"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no partial file under any name";
    // Inputs that cannot be opened are skipped, as when they were missing from
    // the start: the batch ends normally and gives the commands back.
    EXPECT_EQ(messages.size(), 1u) << "only the overwrite question";
    EXPECT_FALSE(form->StopButton->isEnabled());
    EXPECT_TRUE(form->EncryptButton->isEnabled());

    sink.onMessage = [this](const QString& text, QMessageBox::Icon icon) {
        messages.push_back({text, icon});
        return answer;
    };
    form->DirectoryListBox1->setDirectory(folder());
    expectTheProgramGoesOn();
}

void removeFolder(const QString& path)
{
    ASSERT_TRUE(QDir(path).removeRecursively());
}

// Root reads any folder: these run as an ordinary user (CTest runs them so
// through a user namespace, tests/run_as_user.sh).
void makeUnreadable(const QString& path)
{
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
}

// A file system of its own on the folder, unmounted later (lazily, as a
// removed drive is). Only where the tests have mounts of their own: CTest
// runs these in a private mount namespace (tests/run_with_own_mounts.sh).
void mountTmpfs(const QString& path)
{
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
}

void unmount(const QString& path)
{
    ASSERT_EQ(::umount2(QFile::encodeName(path).constData(), MNT_DETACH), 0) << std::strerror(errno);
}

bool ownMounts()
{
    return qEnvironmentVariableIsSet("VELMORA_TEST_OWN_MOUNTS");
}

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

TEST_F(FaultsTest, AFolderRemovedWhileBrowsedAndDuringASlideShow)
{
    slideShowLosesItsFolder(removeFolder);
}

TEST_F(FaultsTest, AFolderMadeUnreadableWhileBrowsedAndDuringASlideShow)
{
    if (runsAsRoot()) {
        GTEST_SKIP() << "root reads any folder; CTest runs this as an ordinary user";
    }
    slideShowLosesItsFolder(makeUnreadable);
    QFile::setPermissions(folder("gone"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A drive unmounted under a slide show of its pictures: the kernel keeps the
// file system for the folder the program stands in, so the show goes on to
// its end; by its path the folder is now the empty mount point, and the
// program goes on.
TEST_F(FaultsTest, AFolderUnmountedWhileBrowsedAndDuringASlideShow)
{
    if (!ownMounts()) {
        GTEST_SKIP() << "needs a mount namespace of its own; CTest runs this in one";
    }
    const QString gone = folder("gone");
    ASSERT_NO_FATAL_FAILURE(startShowIn(gone, mountTmpfs));
    unmount(gone);
    messages.clear();
    for (int tick = 0; tick < 6 && form->Timer1.isActive(); ++tick) {
        form->Timer1Timer();
    }
    EXPECT_FALSE(form->Timer1.isActive()) << "the show ends";
    for (const Message& m : messages) {
        EXPECT_EQ(m.icon, QMessageBox::Critical) << m.text.toStdString();
    }

    messages.clear();
    form->ShowFile(gone + "/b.bmp");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, LoadStr(Msg::UnknownPictureFormat));
    form->DirectoryListBox1->setDirectory(folder());
    form->DirectoryListBox1->setDirectory(gone);
    EXPECT_EQ(form->FileListBox1->count(), 0) << "listed as it now is";
    expectTheProgramGoesOn();
}

TEST_F(FaultsTest, AFolderUnmountedDuringABatch)
{
    if (!ownMounts()) {
        GTEST_SKIP() << "needs a mount namespace of its own; CTest runs this in one";
    }
    batchLosesItsFolder(unmount, mountTmpfs);
}

TEST_F(FaultsTest, AFolderRemovedDuringABatch)
{
    batchLosesItsFolder(removeFolder);
}

TEST_F(FaultsTest, AFolderMadeUnreadableDuringABatch)
{
    if (runsAsRoot()) {
        GTEST_SKIP() << "root reads any folder; CTest runs this as an ordinary user";
    }
    batchLosesItsFolder(makeUnreadable);
    QFile::setPermissions(folder("in"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
