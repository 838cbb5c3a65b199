// Load: a very large folder listed and browsed, a long slide show and many
// open-and-show cycles with no growth of memory. The sizes are small by
// default so that every test run can afford them; VELMORA_LOAD_SCALE=full
// gives the sizes of a load measurement (50,000 files, 1,000 slides, 10,000
// cycles), and the figures are printed.

#include "viewerfixture.h"

#include "controls/timage.h"
#include "crypto/blowunit.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool fullScale()
{
    return qEnvironmentVariable("VELMORA_LOAD_SCALE") == QStringLiteral("full");
}

// Resident memory of this process in KiB, once the heap has given back
// what it holds free (freed blocks are no growth).
long residentKiB()
{
    ::malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

class LoadTest : public ViewerTest {
protected:
    static QByteArray pictureBytes(QSize size, const char* format, QColor colour)
    {
        return testsupport::pictureBytes(size, format, colour);
    }

    void encipher(const QString& path, const QByteArray& plain)
    {
        const QString plainPath = home.path() + "/plain.bin";
        testsupport::writeFile(plainPath, plain);
        TBlowFish cipher;
        cipher.setKey("a load pass phrase");
        cipher.setInputFilePath(QFile::encodeName(plainPath).toStdString());
        cipher.setOutputFilePath(QFile::encodeName(path).toStdString());
        cipher.EncipherData(false);
        QFile::remove(plainPath);
    }
};

TEST_F(LoadTest, AFolderOfManyFilesIsListedAndBrowsed)
{
    const int files = fullScale() ? 50000 : 3000;
    const QString big = folder("big");
    QDir().mkpath(big);
    const QByteArray picture = pictureBytes({16, 12}, "BMP", Qt::darkCyan);
    for (int i = 0; i < files; ++i) {
        const QByteArray name = QFile::encodeName(big + QStringLiteral("/p%1.bmp").arg(i, 6, 10, QChar(u'0')));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Every hundredth file is a real picture, the rest are empty.
        if (i % 100 == 0) {
            ASSERT_EQ(::write(fd, picture.constData(), std::size_t(picture.size())), picture.size());
        }
        ::close(fd);
    }
    start();
    QElapsedTimer timer;
    timer.start();
    form->DirectoryListBox1->setDirectory(big);
    const qint64 listed = timer.elapsed();
    ASSERT_EQ(form->FileListBox1->count(), files);
    timer.restart();
    form->SelAllButtonClick();
    EXPECT_EQ(form->FileListBox1->selCount(), files);
    form->UnSelAllButtonClick();
    const int last = form->FileListBox1->indexOf(QStringLiteral("p%1.bmp").arg(files - 100, 6, 10, QChar(u'0')));
    ASSERT_GE(last, 0);
    form->FileListBox1->setItemIndex(last);
    form->FileListBox1->setSelected(last, true);
    form->FileListBox1Change();
    EXPECT_TRUE(form->Image1->hasPicture());
    const qint64 browsed = timer.elapsed();
    std::printf("[ figures  ] %d files: listed in %lld ms, selected all, none and showed the last picture in %lld ms\n",
                files, static_cast<long long>(listed), static_cast<long long>(browsed));
}

// Memory at the end of many cycles against the memory after the first few:
// whatever each cycle keeps would add up.
TEST_F(LoadTest, ManyOpenAndShowCyclesAndALongSlideShowKeepMemoryFlat)
{
    if (sanitized()) {
        GTEST_SKIP() << "the sanitizer holds freed memory back on purpose; memory is measured in the plain build";
    }
    const int cycles = fullScale() ? 10000 : 600;
    const int slides = fullScale() ? 1000 : 200;
    testsupport::writeFile(folder("photo.jpg"), pictureBytes({320, 240}, "JPG", Qt::darkRed));
    testsupport::writeFile(folder("scan.bmp"), pictureBytes({200, 150}, "BMP", Qt::darkBlue));
    testsupport::writeFile(folder("notes.txt"), QByteArray("a line of text\n").repeated(2000));
    testsupport::writeFile(folder("letter.rtf"), "{\\rtf1\\ansi " + QByteArray("Some \\b bold\\b0 text.\\par ").repeated(300) + "}");
    encipher(folder("secret.jpg.kqf"), pictureBytes({320, 240}, "JPG", Qt::darkGreen));
    encipher(folder("secret.txt.kqf"), QByteArray("an enciphered line\n").repeated(500));
    const QStringList shown = {folder("photo.jpg"),  folder("notes.txt"),      folder("scan.bmp"),
                               folder("letter.rtf"), folder("secret.jpg.kqf"), folder("secret.txt.kqf")};
    start();
    form->setPassPhrase(QStringLiteral("a load pass phrase"));
    // Each show is followed by the event loop, as in the program: pictures
    // decode there, and what Qt posts meanwhile would otherwise pile up.
    const auto cycle = [&](int i) {
        form->ShowFile(shown[i % shown.size()]);
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 60; ++i) {
        cycle(i);
    }
    const long before = residentKiB();
    for (int i = 0; i < cycles; ++i) {
        cycle(i);
    }
    const long after = residentKiB();
    EXPECT_TRUE(messages.empty());
    std::printf("[ figures  ] %d open-and-show cycles: resident %ld KiB after warm-up, %ld KiB at the end; "
                "heap in use %zu KiB\n",
                cycles, before, after, std::size_t(::mallinfo2().uordblks) / 1024);
    EXPECT_LT(after - before, 8 * 1024) << "KiB grown";

    // A slide show over many pictures, ticked as fast as it can go.
    const QString slidesFolder = folder("slides");
    QDir().mkpath(slidesFolder);
    for (int i = 0; i < slides; ++i) {
        testsupport::writeFile(slidesFolder + QStringLiteral("/s%1.bmp").arg(i, 5, 10, QChar(u'0')),
                               pictureBytes({64 + i % 7, 48}, "BMP", QColor(i % 256, 90, 40)));
    }
    form->DirectoryListBox1->setDirectory(slidesFolder);
    ASSERT_EQ(form->FileListBox1->count(), slides);
    form->CurrentSettings.Loop = true;
    form->CurrentSettings.SlideDelay = 1;
    form->SelAllButtonClick();
    form->SlideShowButtonClick();
    ASSERT_TRUE(form->Timer1.isActive());
    const auto tick = [&] {
        form->Timer1Timer();
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 50; ++i) {
        tick();
    }
    const long showStart = residentKiB();
    for (int i = 0; i < slides; ++i) {
        tick();
    }
    const long showEnd = residentKiB();
    ASSERT_TRUE(form->Timer1.isActive());
    form->StopButtonClick();
    std::printf("[ figures  ] slide show of %d slides: resident %ld KiB at the start, %ld KiB at the end\n", slides,
                showStart, showEnd);
    EXPECT_LT(showEnd - showStart, 8 * 1024) << "KiB grown";
}

} // namespace
