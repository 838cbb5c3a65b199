#include "viewerfixture.h"

#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "crypto/agefile.h"
#include "crypto/agekeycache.h"
#include "crypto/blowunit.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// A small bitmap of one shade of blue, which tells the slides apart on screen.
QByteArray blueBitmap(int blue)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(0, 0, blue));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "BMP") ? bmp : QByteArray();
}

// Ten small pictures, f0.bmp to f9.bmp, in the browser's folder.
class SlideShowWindow : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        for (int i = 0; i < 10; ++i) {
            QImage image(8, 6, QImage::Format_RGB32);
            image.fill(QColor(i * 20, 0, 0));
            ASSERT_TRUE(image.save(folder(QStringLiteral("f%1.bmp").arg(i)), "BMP"));
        }
        start();
        form->DirectoryListBox1->setDirectory(folder());
        ASSERT_EQ(form->FileListBox1->count(), 10);
    }

    void select(std::initializer_list<int> items)
    {
        form->FileListBox1->clearSelection();
        for (int i : items) {
            form->FileListBox1->setSelected(i, true);
        }
    }

    QString status() const { return form->StatusBar->Text(); }
    QString shown() const { return QFileInfo(form->ShownFile).fileName(); }
    void setLoop(bool on) { form->CurrentSettings.Loop = on; }

    // Shows a folder of count age slides of one batch, a0.bmp.age,
    // a1.bmp.age, ... (blue 50, 100, ...), under the pass phrase set.
    void openAgeSlides(int count)
    {
        const std::string phrase = "slide show pass phrase";
        const QString sealed = home.path() + "/aged";
        QDir().mkpath(sealed);
        // One writer for all, as a batch writes them; a small work factor,
        // which the files carry and the window follows.
        AgeWriter writer(std::span(reinterpret_cast<const std::uint8_t*>(phrase.data()), phrase.size()), 10);
        for (int i = 0; i < count; ++i) {
            const QByteArray bmp = blueBitmap(50 + i * 50);
            ASSERT_FALSE(bmp.isEmpty());
            const std::vector<std::uint8_t> file =
                writer.encipher(std::span(reinterpret_cast<const std::uint8_t*>(bmp.constData()), std::size_t(bmp.size())));
            testsupport::writeFile(sealed + QStringLiteral("/a%1.bmp.age").arg(i),
                                   QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())));
        }
        form->setPassPhrase(QString::fromStdString(phrase));
        form->SetMode(sealed + "/a0.bmp.age");
        ASSERT_EQ(form->FileListBox1->count(), count);
    }

    // The commands that a running show turns off.
    bool showCommandsOff() const
    {
        return !form->SettingsButton->isEnabled() && !form->EncryptMenu->isEnabled() && !form->PrintMenu->isEnabled()
               && !form->SelAllButton->isEnabled() && !form->SlideShowButton->isEnabled();
    }
    bool showCommandsOn() const
    {
        return form->SettingsButton->isEnabled() && form->PrintMenu->isEnabled() && form->SelAllButton->isEnabled()
               && form->FavouritesButton->isEnabled();
    }
};

TEST_F(SlideShowWindow, APassShowsTheSelectedFilesThenCompletesOnTheFirstFile)
{
    setLoop(false);
    select({2, 5, 9});
    form->SlideShowButtonClick();
    EXPECT_EQ(shown(), "f2.bmp");
    EXPECT_EQ(status(), "File: f2.bmp");
    EXPECT_TRUE(form->Timer1.isActive());
    EXPECT_TRUE(form->Timer2.isActive());   // the pass's first display starts the inactivity countdown
    EXPECT_TRUE(form->StopButton->isEnabled());
    EXPECT_TRUE(showCommandsOff());
    form->Timer1Timer();
    EXPECT_EQ(shown(), "f5.bmp");
    form->Timer1Timer();
    EXPECT_EQ(status(), "File: f9.bmp");
    form->Timer1Timer();
    EXPECT_EQ(status(), "Completed");
    EXPECT_EQ(shown(), "f0.bmp");
    EXPECT_TRUE(form->FileListBox1->selected(0));
    EXPECT_EQ(form->FileListBox1->selCount(), 1);
    EXPECT_FALSE(form->Timer1.isActive());
    EXPECT_FALSE(form->StopButton->isEnabled());
    EXPECT_FALSE(form->SlideShowButton->isEnabled());
    EXPECT_FALSE(form->SlideShowMenu->isEnabled());
    EXPECT_TRUE(showCommandsOn());
}

TEST_F(SlideShowWindow, ALoopingShowNeverCompletes)
{
    setLoop(true);
    select({1, 9});
    form->SlideShowButtonClick();
    QStringList seen{shown()};
    for (int i = 0; i < 5; ++i) {
        form->Timer1Timer();
        seen << shown();
    }
    EXPECT_EQ(seen, QStringList({"f1.bmp", "f9.bmp", "f1.bmp", "f9.bmp", "f1.bmp", "f9.bmp"}));
    EXPECT_NE(status(), "Completed");
    EXPECT_TRUE(form->Timer1.isActive());
}

TEST_F(SlideShowWindow, EnterPausesAndResumesEscAbortsKeepingTheSelection)
{
    select({3, 4});
    form->FileListBox1->setItemIndex(4);
    form->SlideShowButtonClick();
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_Return, Qt::NoModifier));
    EXPECT_FALSE(form->Timer1.isActive());
    EXPECT_EQ(status(), "Slide show paused, press ENTER to continue");
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_TRUE(form->Timer1.isActive());
    EXPECT_EQ(status(), "File: f4.bmp");   // the list's current item, selected
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_Return, Qt::NoModifier));

    // Esc while paused ends the show; the same selection can start again.
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(status(), "Aborted");
    EXPECT_FALSE(form->Image1->hasPicture());
    EXPECT_EQ(form->FileListBox1->selCount(), 2);
    EXPECT_FALSE(form->StopButton->isEnabled());
    EXPECT_TRUE(form->SlideShowButton->isEnabled());
    EXPECT_TRUE(showCommandsOn());
    EXPECT_FALSE(form->FormKeyDown(Qt::Key_Return, Qt::NoModifier));   // no active show: passes on

    form->FileListBox1->clearSelection();
    EXPECT_FALSE(form->FormKeyDown(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(form->FormKeyDown(Qt::Key_Space, Qt::NoModifier));
}

TEST_F(SlideShowWindow, StopShowsTheFirstFileAndLeavesOnlyTheMenuEntryToStartAgain)
{
    setLoop(false);
    select({4, 6});
    form->SlideShowButtonClick();
    form->StopButtonClick();
    EXPECT_EQ(status(), "Aborted");
    EXPECT_EQ(shown(), "f0.bmp");
    EXPECT_TRUE(form->FileListBox1->selected(0));
    EXPECT_EQ(form->FileListBox1->selCount(), 1);
    EXPECT_FALSE(form->Timer1.isActive());
    EXPECT_FALSE(form->StopButton->isEnabled());
    EXPECT_FALSE(form->SlideShowButton->isEnabled());
    EXPECT_TRUE(form->SlideShowMenu->isEnabled());
    // Started from the menu with the single first file: it shows, then completes.
    form->SlideShowButtonClick();
    EXPECT_EQ(status(), "File: f0.bmp");
    form->Timer1Timer();
    EXPECT_EQ(status(), "Completed");
}

TEST_F(SlideShowWindow, AStartWithNothingSelectedCompletesAtOnce)
{
    form->FileListBox1->clearSelection();
    form->SlideShowButtonClick();
    EXPECT_EQ(status(), "Completed");
    EXPECT_FALSE(form->Timer1.isActive());
    EXPECT_FALSE(form->StopButton->isEnabled());
    EXPECT_TRUE(showCommandsOn());
    EXPECT_EQ(shown(), "f0.bmp");
}

TEST_F(SlideShowWindow, AResetFromTheInactivityTimerGivesTheCommandsBack)
{
    select({1, 2});
    form->SlideShowButtonClick();
    form->Timer2Timer();
    EXPECT_FALSE(form->Timer1.isActive());
    EXPECT_FALSE(form->StopButton->isEnabled());
    EXPECT_FALSE(form->PrintButton->isEnabled());   // the view is empty
    EXPECT_TRUE(showCommandsOn());
    EXPECT_EQ(form->FileListBox1->selCount(), 2);
}

TEST_F(SlideShowWindow, ATickNeverRunsInsideAnother)
{
    // f3 cannot be shown: the view is reset while the tick runs, and the
    // slide timer fires again meanwhile, as when the clock lets messages
    // through.
    QFile broken(folder("f3.bmp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a bitmap");
    broken.close();
    select({1, 3, 5, 7});
    setLoop(false);
    // The reset after the failure turns the show's buttons off; a tick
    // fired from there runs inside the failing one.
    struct TickInside : QObject {
        TViewForm* form = nullptr;
        int nested = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::ActionChanged && nested++ < 3) {
                form->Timer1Timer();
            }
            return false;
        }
    } inside;
    inside.form = form.get();
    form->SlideShowButtonClick();
    form->StopButton->installEventFilter(&inside);
    form->Timer1Timer();   // f3: the view reset, with a tick inside it
    form->StopButton->removeEventFilter(&inside);
    EXPECT_EQ(inside.nested, 1);
    EXPECT_EQ(form->SlideIndex, 4);
    EXPECT_TRUE(form->Timer1.isActive());   // re-armed after the error reset
    form->Timer1Timer();
    EXPECT_EQ(shown(), "f5.bmp");
}

TEST_F(SlideShowWindow, TheWindowSeesKeysBeforeTheFocusedControl)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->FileListBox1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), form->FileListBox1);
    select({2});
    QTest::keyClick(form->FileListBox1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->FileListBox1->selCount(), 10);
    EXPECT_TRUE(form->SlideShowButton->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), form->DirectoryListBox1);   // select-all moves the focus
    form->SlideShowButtonClick();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(status(), "Slide show paused, press ENTER to continue");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(status(), "Aborted");
    EXPECT_EQ(QApplication::focusWidget(), form->FileListBox1);   // the abort gives the list the focus
    EXPECT_EQ(form->FileListBox1->selCount(), 10);   // the list did not toggle its current item
    // Ctrl+Shift+A is no select-all here.
    select({2});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->FileListBox1->selCount(), 1);
}

TEST_F(SlideShowWindow, ALeftPressOnTheWindowEndsTheShowOnTheFirstItem)
{
    select({5, 6});
    form->SlideShowButtonClick();
    form->FormMouseDown(Qt::RightButton);
    EXPECT_TRUE(form->Timer1.isActive());
    form->FormMouseDown(Qt::LeftButton);
    EXPECT_EQ(status(), "Aborted");
    EXPECT_FALSE(form->Timer1.isActive());
    EXPECT_FALSE(form->Image1->hasPicture());
    EXPECT_EQ(form->FileListBox1->selCount(), 1);
    EXPECT_TRUE(form->FileListBox1->selected(0));
    EXPECT_EQ(form->SlideIndex, 0);
    EXPECT_TRUE(showCommandsOn());
}

TEST_F(SlideShowWindow, PicturesDecodedAheadNeverShowTheWrongFile)
{
    const auto red = [this] { return form->Image1->pixels().isNull() ? -1 : form->Image1->pixels().pixelColor(0, 0).red(); };
    setLoop(false);
    select({1, 2, 4, 6});
    form->SlideShowButtonClick();
    EXPECT_EQ(red(), 20);
    form->Timer1Timer();   // f2, decoded ahead
    EXPECT_EQ(shown(), "f2.bmp");
    EXPECT_EQ(red(), 40);

    // The selection changed after f4 was decoded ahead: f5 is shown.
    form->FileListBox1->setSelected(4, false);
    form->FileListBox1->setSelected(5, true);
    form->Timer1Timer();
    EXPECT_EQ(shown(), "f5.bmp");
    EXPECT_EQ(red(), 100);

    // f6 changed on disk after it was decoded ahead: the new picture shows.
    QImage changed(8, 6, QImage::Format_RGB32);
    changed.fill(QColor(7, 0, 0));
    const QDateTime decoded = QFileInfo(folder("f6.bmp")).lastModified();
    ASSERT_TRUE(changed.save(folder("f6.bmp"), "BMP"));
    // The same length: a modification time of its own, set rather than
    // waited for.
    QFile rewritten(folder("f6.bmp"));
    ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
    ASSERT_TRUE(rewritten.setFileTime(decoded.addSecs(-60), QFileDevice::FileModificationTime));
    rewritten.close();
    form->Timer1Timer();
    EXPECT_EQ(shown(), "f6.bmp");
    EXPECT_EQ(red(), 7);
}

// What happened to the files of a folder, by name.
class FolderWatch {
public:
    FolderWatch(const QString& folder, std::uint32_t events) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), events);
    }
    ~FolderWatch() { ::close(m_fd); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The events so far, as (name, mask); waits up to timeoutMs for the
    // first one.
    std::vector<std::pair<std::string, std::uint32_t>> read(int timeoutMs = 0)
    {
        std::vector<std::pair<std::string, std::uint32_t>> events;
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0) {
            return events;
        }
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                events.emplace_back(event->len > 0 ? event->name : "", event->mask);
                if ((event->mask & IN_CLOSE_NOWRITE) != 0) {
                    m_closed.insert(events.back().first);
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return events;
    }

    // Waits up to 30 s for the file to be closed after reading, times times
    // in all, unless earlier reads saw that already.
    bool waitClosed(const std::string& name, std::size_t times = 1)
    {
        for (int i = 0; i < 300 && m_closed.count(name) < times; ++i) {
            read(100);
        }
        return m_closed.count(name) >= times;
    }

private:
    int m_fd;
    std::multiset<std::string> m_closed;
};

TEST_F(SlideShowWindow, EncipheredPicturesAreDecipheredAheadInMemoryAndTheSelectionStillWins)
{
    const std::string phrase = "slide show pass phrase";
    const QString sealed = home.path() + "/sealed";
    QDir().mkpath(sealed);
    for (int i = 0; i < 4; ++i) {
        const QByteArray bmp = blueBitmap(50 + i * 50);
        ASSERT_FALSE(bmp.isEmpty());
        testsupport::writeFile(home.path() + "/plain.bmp", bmp);
        TBlowFish cipher;
        cipher.setKey(phrase);
        cipher.setInputFilePath(QFile::encodeName(home.path() + "/plain.bmp").toStdString());
        cipher.setOutputFilePath(QFile::encodeName(sealed + QStringLiteral("/e%1.bmp.kqf").arg(i)).toStdString());
        cipher.EncipherData(false);
    }
    QFile::remove(home.path() + "/plain.bmp");
    QTemporaryDir tmp;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    form->setPassPhrase(QString::fromStdString(phrase));
    form->SetMode(sealed + "/e0.bmp.kqf");
    ASSERT_EQ(form->FileListBox1->count(), 4);
    const auto blue = [this] {
        return form->Image1->pixels().isNull() ? -1 : form->Image1->pixels().pixelColor(0, 0).blue();
    };
    FolderWatch files(sealed, IN_OPEN | IN_CLOSE_NOWRITE);
    FolderWatch temporary(tmp.path(), IN_CREATE | IN_MOVED_TO);

    setLoop(false);
    select({0, 1, 2});
    form->SlideShowButtonClick();
    EXPECT_EQ(blue(), 50);
    // Once e1 has been read ahead (its first bytes looked at for its format,
    // then the whole file deciphered), its tick reads nothing.
    ASSERT_TRUE(files.waitClosed("e1.bmp.kqf", 2));
    files.read();
    form->Timer1Timer();
    EXPECT_EQ(shown(), "~e1.bmp");
    EXPECT_EQ(blue(), 100);
    for (const auto& [name, mask] : files.read()) {
        EXPECT_NE(name, "e1.bmp.kqf") << "read again at its tick";
    }

    // The selection changed after e2 was deciphered ahead: e3 is shown.
    ASSERT_TRUE(files.waitClosed("e2.bmp.kqf"));
    form->FileListBox1->setSelected(2, false);
    form->FileListBox1->setSelected(3, true);
    form->Timer1Timer();
    EXPECT_EQ(shown(), "~e3.bmp");
    EXPECT_EQ(blue(), 200);
    // No plaintext reached the disk.
    EXPECT_TRUE(temporary.read().empty());
    EXPECT_TRUE(messages.empty());
    qputenv("TMPDIR", savedTmp);
}

// Every age file has a salt of its own, even among the files of one batch,
// so every age slide needs a key derivation of its own (about a second at
// the usual work factor). It is run while the slide before shows: when the
// tick comes, the key is in the window's cache and no derivation runs.
TEST_F(SlideShowWindow, TheNextAgeSlidesKeyIsDerivedAheadSoItsTickDerivesNone)
{
    ASSERT_NO_FATAL_FAILURE(openAgeSlides(3));
    const auto blue = [this] {
        return form->Image1->pixels().isNull() ? -1 : form->Image1->pixels().pixelColor(0, 0).blue();
    };
    const AgeKeyCache& keys = form->m_ageKeys;
    const auto derived = [&keys](std::uint64_t count) {
        return QTest::qWaitFor([&] { return keys.derivations() == count; }, 20000);
    };
    // The test ticks by itself: the slide clock must not tick while it waits.
    const auto tick = [this] {
        form->Timer1Timer();
        form->Timer1.stop();
    };

    setLoop(false);
    select({0, 1, 2});
    form->SlideShowButtonClick();
    form->Timer1.stop();
    EXPECT_EQ(blue(), 50);
    // a0's key derived to show it, a1's and a2's ahead with no tick yet.
    ASSERT_TRUE(derived(3)) << keys.derivations() << " derivations";
    tick();
    EXPECT_EQ(shown(), "~a1.bmp");
    EXPECT_EQ(blue(), 100);
    EXPECT_EQ(keys.derivations(), 3u) << "a1's key derived at its tick";
    tick();
    EXPECT_EQ(shown(), "~a2.bmp");
    EXPECT_EQ(blue(), 150);
    EXPECT_EQ(keys.derivations(), 3u) << "a2's key derived at its tick";
    EXPECT_TRUE(messages.empty());
}

// A derivation takes about as long as the shortest slide delay: the keys of
// the slides after the next are derived on their own, without waiting for
// ticks, so that a show stays ahead rather than one derivation behind.
TEST_F(SlideShowWindow, AgeSlidesKeysAreDerivedSeveralSlidesAhead)
{
    ASSERT_NO_FATAL_FAILURE(openAgeSlides(5));
    const AgeKeyCache& keys = form->m_ageKeys;

    setLoop(false);
    select({0, 1, 2, 3, 4});
    form->SlideShowButtonClick();
    form->Timer1.stop();
    // a0's key to show it, and those of a1, a2 and a3 with no tick at all.
    EXPECT_TRUE(QTest::qWaitFor([&] { return keys.size() == 4; }, 20000)) << keys.size();
    EXPECT_EQ(keys.derivations(), 4u);
    // A new pass phrase drops them, and those being derived.
    form->setPassPhrase(QStringLiteral("another pass phrase"));
    QTest::qWait(200);
    EXPECT_EQ(keys.size(), 0u);
    EXPECT_TRUE(messages.empty());
}

} // namespace
