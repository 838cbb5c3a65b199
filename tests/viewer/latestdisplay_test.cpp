#include "viewerfixture.h"

#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "lib/view/earlydecode.h"
#include "platform/registry/registry.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "settings/settingsstore.h"
#include "viewer/viewpane.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

// A display replaced before the window gets back to its event loop costs no
// decoding: only the latest picture is decoded, and it is the one shown.
class LatestDisplayTest : public ViewerTest {
protected:
    QString picture(const QString& name, QColor colour)
    {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder() + "/" + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QColor shownColour() const
    {
        const QImage& pixels = form->Image1->pixels();
        return pixels.isNull() ? QColor() : pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
    }

    static bool near(QColor a, QColor b)
    {
        return a.isValid() && std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
            && std::abs(a.blue() - b.blue()) < 24;
    }
};

TEST_F(LatestDisplayTest, TheStartUpDecodesOnlyTheFileOnTheCommandLine)
{
    picture("a-first.jpg", Qt::red);
    const QString asked = picture("b-asked.jpg", Qt::blue);
    // A run that ended in this folder: the next start returns to it, whose
    // first entry is not the file asked for.
    start();
    form->DirectoryListBox1->setDirectory(folder());
    finish();

    start({asked});
    EXPECT_EQ(form->StatusBar->Text(), "File: b-asked.jpg");
    EXPECT_EQ(form->ShownFile, asked);
    EXPECT_EQ(form->FileListBox1->itemIndex(), 1);
    EXPECT_EQ(form->Panel2->picturesDecoded(), 0) << "nothing decoded before the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Panel2->picturesDecoded(), 1);
    EXPECT_TRUE(near(shownColour(), Qt::blue));
    EXPECT_TRUE(messages.empty());
}

TEST_F(LatestDisplayTest, KeyRepeatThroughTheListDecodesWhereItStops)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    for (int i = 0; i < 5; ++i) {
        picture(QStringLiteral("%1.jpg").arg(i), colours[i]);
    }
    start();
    form->DirectoryListBox1->setDirectory(folder());
    QCoreApplication::processEvents();
    ASSERT_TRUE(near(shownColour(), Qt::red));
    const int before = form->Panel2->picturesDecoded();

    form->FileListBox1->setFocus();
    for (int i = 1; i < 5; ++i) {
        QTest::keyClick(form->FileListBox1, Qt::Key_Down);
        // Every step's selection, status and shown file are as they were.
        EXPECT_EQ(form->FileListBox1->itemIndex(), i);
        EXPECT_EQ(form->StatusBar->Text(), QStringLiteral("File: %1.jpg").arg(i));
        EXPECT_EQ(form->ShownFile, QStringLiteral("%1.jpg").arg(i));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Panel2->picturesDecoded(), before + 1);
    EXPECT_TRUE(near(shownColour(), Qt::cyan));
}

// Whoever needs the pixels at once gets them; a file that opens but does not
// decode is reported as one that does not open.
TEST_F(LatestDisplayTest, PixelsOnDemandAndLateFailuresReported)
{
    const QString good = picture("good.jpg", Qt::green);
    start();
    form->DirectoryListBox1->setDirectory(folder());
    QCoreApplication::processEvents();
    form->ShowFile(good);
    form->Panel2->finishPicture();
    EXPECT_TRUE(near(shownColour(), Qt::green));

    // Without its quantisation tables the header still reads; the decode fails.
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    QByteArray bytes = whole.left(2);
    qsizetype at = 2;
    while (at + 4 <= whole.size() && uchar(whole[at + 1]) != 0xDA) {
        const qsizetype length = 2 + (uchar(whole[at + 2]) << 8 | uchar(whole[at + 3]));
        if (uchar(whole[at + 1]) != 0xDB) {
            bytes += whole.mid(at, length);
        }
        at += length;
    }
    ASSERT_LT(bytes.size(), at) << "a table was left out";
    bytes += whole.mid(at);
    const QString broken = folder() + "/broken.jpg";
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    messages.clear();
    form->ShowFile(broken);
    EXPECT_TRUE(form->Image1->hasPicture()) << "it opened";
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Error: Unknown picture format");
    EXPECT_FALSE(form->Image1->hasPicture());
    EXPECT_FALSE(form->PrintButton->isEnabled());
}

// The command line's picture, decoded while the window was built, is shown
// without decoding the file again, at once; a file changed since is decoded
// anew.
TEST_F(LatestDisplayTest, ThePictureDecodedEarlyIsShownOnlyWhileItsFileIsUnchanged)
{
    for (const bool changed : {false, true}) {
        const QString asked = picture("asked.jpg", Qt::blue);
        start();
        form->DirectoryListBox1->setDirectory(folder());
        finish();
        {
            Registry reg;
            ASSERT_TRUE(reg.openKey(settingsstore::kOptionsKey, false));
            reg.writeBool(QStringLiteral("Stretch"), true);
        }
        auto early = std::make_unique<EarlyDecode>(asked, QSize(640, 460));
        if (changed) {
            // Rewritten once its early decode has ended (asking for nothing
            // waits for it and takes nothing).
            ASSERT_EQ(early->take(QString(), QSize(), QSize()), std::nullopt);
            picture("asked.jpg", Qt::green);
        }

        // Decoded by the time the window is built, as a small picture is.
        while (!early->finished()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        form = std::make_unique<TViewForm>(sink);
        EarlyDecode* const decoding = early.get();
        form->setEarlyDecode(std::move(early));
        // Fitted to the pane before the window is even shown.
        const QSize fittedAhead = decoding->fittedSize();
        EXPECT_FALSE(fittedAhead.isEmpty());
        form->CommandLine = QStringList{asked};
        settings = std::make_unique<TSettingsForm>(form.get());
        form->setSettingsForm(settings.get());
        form->show();
        form->WMStartup();
        EXPECT_FALSE(form->Panel2->earlyDecodePending()) << "taken or dropped by the file it decoded";
        // Unchanged, it is on the pane before the window's first frame;
        // changed, it is decoded anew once the event loop is reached.
        EXPECT_EQ(shownColour().isValid(), !changed) << "changed " << changed;
        if (!changed) {
            EXPECT_EQ(form->Image1->pixels().size(), fittedAhead) << "the picture fitted ahead is the one shown";
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(near(shownColour(), changed ? Qt::green : Qt::blue)) << "changed " << changed;
        EXPECT_EQ(form->Image1->pixels().size(), form->Image1->size()) << "decoded for the place it is shown in";
        EXPECT_TRUE(messages.empty());
        finish();
    }
}

} // namespace
