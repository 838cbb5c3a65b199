/*
 * Checks how the window shows a file: which view is visible, how pictures are sized and scrolled,
 * how text is decoded, how failures are reported and when the inactivity timer runs. Tests write
 * files into the fixture's folder, start the form and open that folder with startIn(), then call
 * ShowFile() directly or go through the form's buttons and menus. Geometry is set by the time
 * ShowFile() returns, but pixels are decoded later, so a test that reads pixels() runs the event
 * loop first. Stretch and Aspect act when a picture is shown, so they are set before the
 * ShowFile() call they are to affect.
 */
#include "viewerfixture.h"

#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "viewer/viewpane.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QWheelEvent>

#include <functional>

namespace {

// Adds helpers that write one picture or text file and return its full path, ready for ShowFile().
class DisplayTest : public ViewerTest {
protected:
    // With no format given, QImage::save() picks one from the extension. Passing "BMP" with a .jpg
    // name makes a file whose content contradicts its name.
    QString picture(const QString& name, QSize size, const char* format = nullptr)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        const QString path = folder() + "/" + name;
        // EXPECT and not ASSERT: a fatal check returns without a value, which a function returning
        // a QString does not allow.
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    // Takes raw bytes, so a test can store text in another encoding, zero bytes or a broken
    // picture header.
    QString textFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Opening the folder shows its first picture, if it has one, and a broken one is reported.
    // Files meant for the list must therefore exist before this call.
    void startIn()
    {
        start();
        form->DirectoryListBox1->setDirectory(folder());
        // Drops what starting and opening the folder reported, so that a test counts its own
        // messages from zero.
        messages.clear();
    }
};

TEST_F(DisplayTest, TextPictureTextSwapsTheViewsAndScrollBars)
{
    const QString text = textFile("notes.txt", "line one\nline two\n");
    const QString photo = picture("photo.jpg", {120, 90});
    startIn();
    form->ShowFile(text);
    EXPECT_FALSE(form->Memo1()->isHidden());
    EXPECT_TRUE(form->Image1->isHidden());
    // The two scroll bars serve the picture at its natural size and have no use beside a text
    // view.
    EXPECT_TRUE(form->HScrollBar->isHidden() && form->VScrollBar->isHidden());
    form->ShowFile(photo);
    EXPECT_TRUE(form->Memo1()->isHidden());
    EXPECT_FALSE(form->Image1->isHidden());
    EXPECT_FALSE(form->HScrollBar->isHidden() || form->VScrollBar->isHidden());
    EXPECT_EQ(form->Image1->size(), QSize(120, 90));
    form->ShowFile(text);
    EXPECT_FALSE(form->Memo1()->isHidden());
    EXPECT_TRUE(form->HScrollBar->isHidden() && form->VScrollBar->isHidden());
    EXPECT_EQ(form->Memo1()->toPlainText(), "line one\nline two\n");
    EXPECT_EQ(form->ShownFile, text);
}

// The window's first frame shows a picture or nothing: the text views are
// made only when a text is first shown, and then fill the pane.
TEST_F(DisplayTest, TheTextViewsAreMadeWhenATextIsFirstShown)
{
    picture("photo.jpg", {120, 90});
    const QString text = textFile("notes.txt", "line one\n");
    const QString rich = textFile("notes.rtf", "{\\rtf1 rich words}");
    startIn();
    EXPECT_FALSE(form->Image1->isHidden());
    // Looks for the views by type, without going through Memo1() or RichEdit1(). QPlainTextEdit
    // and QTextEdit do not derive from each other, so each search finds just its own kind.
    EXPECT_EQ(form->Panel2->findChild<QPlainTextEdit*>(), nullptr);
    EXPECT_EQ(form->Panel2->findChild<QTextEdit*>(), nullptr);

    form->ShowFile(text);
    EXPECT_FALSE(form->Memo1()->isHidden());
    EXPECT_EQ(form->Memo1()->geometry(), form->Panel2->contentsRect());
    EXPECT_EQ(form->Panel2->findChild<QTextEdit*>(), nullptr);
    form->ShowFile(rich);
    EXPECT_FALSE(form->RichEdit1()->isHidden());
    EXPECT_EQ(form->RichEdit1()->geometry(), form->Panel2->contentsRect());
    EXPECT_TRUE(form->Memo1()->isHidden());
    // The plain text view is emptied as well as hidden, so the earlier text is not kept behind the
    // new one.
    EXPECT_TRUE(form->Memo1()->document()->isEmpty());
    EXPECT_EQ(form->RichEdit1()->toPlainText(), "rich words");
}

// The rich-text view is given a new document for every file: the one it
// showed before must go, or every file's text stays in memory to the end.
TEST_F(DisplayTest, RichTextShownAgainKeepsOnlyTheDocumentOnScreen)
{
    const QString first = textFile("first.rtf", "{\\rtf1\\ansi First letter.\\par}");
    const QString second = textFile("second.rtf", "{\\rtf1\\ansi Second letter.\\par}");
    const QString text = textFile("notes.txt", "plain\n");
    startIn();
    // The order covers rich text after rich text, rich text after plain text, and the same file
    // twice in a row.
    for (const QString& path : {first, second, text, first, second, second}) {
        form->ShowFile(path);
    }
    EXPECT_EQ(form->RichEdit1()->toPlainText().trimmed(), "Second letter.");
    // A replaced document that was not deleted would still be a direct child of the view and raise
    // this count above one.
    EXPECT_EQ(form->RichEdit1()->findChildren<QTextDocument*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(DisplayTest, TextEncodingsFollowThePlatformRules)
{
    startIn();
    struct Case {
        const char* name;
        QByteArray bytes;
        QString shown;
    };
    // The cases in turn: valid UTF-8; UTF-8 whose byte order mark is not shown; UTF-16,
    // little-endian by its mark; bytes that are not valid UTF-8 and are read as Windows-1252,
    // where 0x80 is the euro sign; and a zero byte shown as the replacement character. Two of them
    // give their length because a literal with zero bytes would otherwise be cut at the first one.
    const Case cases[] = {
        {"utf8.txt", "caf\xC3\xA9", QStringLiteral("caf\u00e9")},
        {"bom8.txt", "\xEF\xBB\xBFna\xC3\xAFve", QStringLiteral("na\u00efve")},
        {"utf16.txt", QByteArray("\xFF\xFEh\0i\0", 6), QStringLiteral("hi")},
        {"cp1252.txt", "caf\xE9 \x80 \x96", QStringLiteral("caf\u00e9 \u20ac \u2013")},
        {"binary.txt", QByteArray("a\0b", 3), QStringLiteral("a\ufffdb")},
    };
    for (const Case& c : cases) {
        form->ShowFile(textFile(c.name, c.bytes));
        EXPECT_EQ(form->Memo1()->toPlainText(), c.shown) << c.name;
    }
}

TEST_F(DisplayTest, NaturalSizeScrollRangesFollowTheWindow)
{
    const QString small = picture("small.bmp", {100, 100});
    const QString large = picture("large.bmp", {1000, 800});
    startIn();
    form->ShowFile(small);
    // One scroll step stands for 8 pixels of the picture: 100 / 8 = 12.5 gives 13, so that the
    // last part can be reached, while 1000 / 8 and 800 / 8 give 125 and 100 exactly.
    EXPECT_EQ(form->HScrollBar->maximum(), 13);
    EXPECT_EQ(form->VScrollBar->maximum(), 13);
    // The ranges are the picture's own at once, not the one's before it.
    form->ShowFile(large);
    EXPECT_EQ(form->HScrollBar->maximum(), 125);
    EXPECT_EQ(form->VScrollBar->maximum(), 100);
    // Called with no new picture, this must leave the ranges as they were.
    form->ResetImage();   // the window is about to move or resize
    EXPECT_EQ(form->HScrollBar->maximum(), 125);
    EXPECT_EQ(form->VScrollBar->maximum(), 100);
    EXPECT_EQ(form->HScrollBar->pageStep(), 16);
    // Unscrolled, the picture sits 2 pixels in from the corner. Once scrolled, its position is the
    // value times -8 without that margin: 5 gives -40 and 3 gives -24.
    EXPECT_EQ(form->Image1->pos(), QPoint(2, 2));
    form->HScrollBar->setValue(5);
    EXPECT_EQ(form->Image1->x(), -40);
    form->VScrollBar->setValue(3);
    EXPECT_EQ(form->Image1->y(), -24);
}

TEST_F(DisplayTest, FittedPicturesFollowTheAspectArithmetic)
{
    const QString wide = picture("wide.jpg", {400, 200});
    const QString tall = picture("tall.jpg", {200, 400});
    startIn();
    form->CurrentSettings.Stretch = true;
    form->CurrentSettings.Aspect = true;
    const QRect fill = form->Panel2->contentsRect();
    form->ShowFile(wide);
    EXPECT_TRUE(form->HScrollBar->isHidden() && form->VScrollBar->isHidden());
    // The multiplication comes first because these are integers: 200 / 400 alone would be 0. For a
    // pane 600 wide this gives 600 * 200 / 400 = 300.
    EXPECT_EQ(form->Image1->geometry(), QRect(fill.topLeft(), QSize(fill.width(), fill.width() * 200 / 400)));
    form->ShowFile(tall);
    EXPECT_EQ(form->Image1->size(), QSize(fill.height() * 200 / 400, fill.height()));
    // Without Aspect the picture is stretched to the whole pane, whatever its shape.
    form->CurrentSettings.Aspect = false;
    form->ShowFile(wide);
    EXPECT_EQ(form->Image1->geometry(), fill);
    QCoreApplication::processEvents();   // the pixels decode once the event loop is reached
    EXPECT_EQ(form->Image1->pixels().size(), fill.size()) << "decoded for the pixels it shows";
}

TEST_F(DisplayTest, AResizedWindowShowsThePictureAgainForItsNewSize)
{
    picture("a-wide.jpg", {400, 200});
    textFile("notes.txt", "a note");
    startIn();
    form->CurrentSettings.Stretch = true;
    form->CurrentSettings.Aspect = true;
    // startIn() showed the picture at its natural size; showing it again applies the two settings
    // just changed.
    form->ShowFile(form->FileListBox1->fileName());
    const QRect before = form->Panel2->contentsRect();
    ASSERT_EQ(form->Image1->width(), before.width());

    form->resize(form->width() + 200, form->height() + 100);
    // Delivers the resize and gives the picture its chance to be decoded for the new size.
    QCoreApplication::processEvents();
    const QRect after = form->Panel2->contentsRect();
    ASSERT_GT(after.width(), before.width());
    EXPECT_EQ(form->Image1->geometry(), QRect(after.topLeft(), QSize(after.width(), after.width() * 200 / 400)));
    EXPECT_EQ(form->Image1->pixels().size(), form->Image1->size()) << "decoded again for the new size";

    // A text view is left as it is.
    form->TextFilesMenuClick();
    ASSERT_EQ(form->ShownFile, "notes.txt");
    // Showing the file again would overwrite this text, so if it survives the resize, the note was
    // not shown again.
    form->StatusBar->setText("unchanged");
    form->resize(form->width() - 100, form->height() - 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->StatusBar->Text(), "unchanged");
    EXPECT_FALSE(form->Memo1()->isHidden());
}

// A picture one pixel thin fits to a side that truncates to nothing; it is
// still a valid picture and shows.
TEST_F(DisplayTest, HairlinePicturesShowFitted)
{
    const QString wide = picture("wide.bmp", {2000, 1});
    const QString tall = picture("tall.bmp", {1, 2000});
    startIn();
    form->CurrentSettings.Stretch = true;
    form->CurrentSettings.Aspect = true;
    const QRect fill = form->Panel2->contentsRect();
    // In a pane 600 wide the wide picture's height would be 600 * 1 / 2000, which truncates to 0;
    // the expected size has 1 instead. The tall picture is the same case turned round.
    for (const auto& [path, size] : {std::pair{wide, QSize(fill.width(), 1)}, std::pair{tall, QSize(1, fill.height())}}) {
        messages.clear();
        form->ShowFile(path);
        EXPECT_TRUE(messages.empty()) << path.toStdString();
        EXPECT_TRUE(form->Image1->hasPicture()) << path.toStdString();
        EXPECT_EQ(form->Image1->size(), size) << path.toStdString();
    }
}

TEST_F(DisplayTest, UnknownPictureIsReportedAndTheViewCleared)
{
    const QString good = picture("good.jpg", {50, 50});
    // The pixels are sound, but a bitmap under a .jpg name is still refused as an unknown format.
    const QString bmpAsJpg = picture("really-a-bitmap.jpg", {50, 50}, "BMP");
    const QString empty = textFile("empty.bmp", "");
    // fromRawData() does not copy the bytes, which is fine here because a string literal lives as
    // long as the program.
    const QString cut = textFile("cut.jpg", QByteArray::fromRawData("\xFF\xD8\xFF", 3));
    startIn();
    for (const QString& bad : {bmpAsJpg, empty, cut}) {
        // Each bad file follows a good one, so the checks below see a view that was really
        // cleared, not one that was empty already.
        form->ShowFile(good);
        ASSERT_TRUE(form->Image1->hasPicture());
        messages.clear();
        form->ShowFile(bad);
        ASSERT_EQ(messages.size(), 1u) << bad.toStdString();
        EXPECT_EQ(messages[0].text, "Error: Unknown picture format");
        EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
        EXPECT_FALSE(form->Image1->hasPicture());
        EXPECT_FALSE(form->Timer2.isActive());
        EXPECT_FALSE(form->PrintButton->isEnabled());
        EXPECT_TRUE(form->updatesEnabled()) << "the drawing freeze is released";
    }
}

// A picture that does not load after a good one: nothing of the good one
// stays on screen under the new name, not even while the message is open.
TEST_F(DisplayTest, AFailedPictureLeavesNothingOfThePreviousOne)
{
    const QString good = picture("good.jpg", {50, 50});
    const QString twelveBit = folder() + "/twelve-bit.jpg";
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_CORPUS_DIR "/jpeg/ljt_monkey12.jpg"), twelveBit));
    const QString bmpAsJpg = picture("really-a-bitmap.jpg", {50, 50}, "BMP");
    const QString cut = textFile("cut.bmp", "BM\x10");
    const QString gone = folder() + "/gone.jpg";
    startIn();
    bool pictureAtMessage = false;
    // This handler takes the place of the fixture's own, so it has to record the message itself as
    // well as look at the view while the message is open.
    sink.onMessage = [&](const QString& text, QMessageBox::Icon icon) {
        messages.push_back({text, icon});
        pictureAtMessage = form->Image1->hasPicture() || !form->Image1->pixels().isNull();
        return answer;
    };
    for (const QString& bad : {twelveBit, bmpAsJpg, cut, gone}) {
        SCOPED_TRACE(bad.toStdString());
        form->ShowFile(good);
        // The pixels are decoded in the event loop; without this the check that they are not null
        // would fail.
        QCoreApplication::processEvents();
        ASSERT_TRUE(form->Image1->hasPicture());
        ASSERT_FALSE(form->Image1->pixels().isNull());
        messages.clear();
        form->ShowFile(bad);
        QCoreApplication::processEvents();
        // One message also means that pictureAtMessage was set for this file and is not left over
        // from the one before.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
        EXPECT_FALSE(pictureAtMessage) << "the previous picture was still there";
        EXPECT_FALSE(form->Image1->hasPicture());
        EXPECT_EQ(form->StatusBar->Text(), "File: " + QFileInfo(bad).fileName());
    }
}

// A slide that does not load is said in the status bar, once, beside its
// name; no box halts the show, which goes on to the next slide and ends.
TEST_F(DisplayTest, ASlideThatFailsDoesNotHaltTheShow)
{
    picture("a.bmp", {20, 20}, "BMP");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_CORPUS_DIR "/jpeg/ljt_monkey12.jpg"), folder() + "/b.jpg"));
    picture("c.bmp", {20, 20}, "BMP");
    startIn();
    // Without Loop the show ends after the last slide, which the final "Completed" relies on.
    form->CurrentSettings.Loop = false;
    form->SelAllButtonClick();
    form->SlideShowButtonClick();
    EXPECT_TRUE(form->Image1->hasPicture());
    QStringList statuses;
    std::vector<bool> shown;
    // The ticks are called by hand instead of waiting for the timer. The button has already shown
    // a.bmp, so the first tick gives b.jpg and the second c.bmp; the limit of 6 stops the test if
    // the show fails to end.
    for (int tick = 0; tick < 6 && form->Timer1.isActive(); ++tick) {
        form->Timer1Timer();
        QCoreApplication::processEvents();
        statuses.append(form->StatusBar->Text());
        shown.push_back(form->Image1->hasPicture());
    }
    EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();
    // The entries below are read by index, so the test must stop here if there are too few.
    ASSERT_GE(statuses.size(), 3);
    EXPECT_EQ(statuses[0], "File: b.jpg - Error: Unknown picture format");
    EXPECT_FALSE(shown[0]) << "the view is cleared";
    EXPECT_EQ(statuses[1], "File: c.bmp");
    EXPECT_TRUE(shown[1]) << "the show went on";
    EXPECT_EQ(statuses.filter("Unknown picture format").size(), 1) << statuses.join(" | ").toStdString();
    EXPECT_EQ(statuses.last(), "Completed");
    EXPECT_FALSE(form->Timer1.isActive());
}

TEST_F(DisplayTest, AFolderWhoseFirstPictureFailsDoesNotLoop)
{
    picture("a-broken.jpg", {20, 20}, "BMP");
    picture("b.jpg", {20, 20});
    startIn();
    // The kind switch shows entry 0, which fails once and leaves the view empty.
    EXPECT_EQ(messages.size(), 0u);
    form->ImageFilesMenuClick();
    // Exactly one message: an empty view after a failure must not cause entry 0 to be tried again.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(form->Image1->hasPicture());
}

TEST_F(DisplayTest, InactivityTimerStartsWithTheFirstDisplayOnly)
{
    const QString a = picture("a.jpg", {20, 20});
    const QString b = picture("b.jpg", {20, 20});
    startIn();
    form->ClearImageButtonClick();
    EXPECT_FALSE(form->Timer2.isActive());
    // Clearing the view also cleared the selection, so an entry is selected again for the last
    // check of this test.
    form->FileListBox1->setSelected(0, true);
    form->ShowFile(a);
    ASSERT_TRUE(form->Timer2.isActive());
    const int left = form->Timer2.remainingTime();
    QTest::qWait(30);
    form->ShowFile(b);
    EXPECT_LE(form->Timer2.remainingTime(), left) << "a running timer is not restarted";
    // Calls the timeout handler directly. Unlike the clear button, it empties the view but keeps
    // the selection.
    form->Timer2Timer();
    EXPECT_FALSE(form->Image1->hasPicture());
    EXPECT_FALSE(form->Timer2.isActive());
    EXPECT_EQ(form->FileListBox1->selCount(), 1) << "the selection stays";
}

// The period runs from the last thing the person did in the window: keys,
// clicks, the wheel and drags restart it; it is never started by them.
TEST_F(DisplayTest, InactivityPeriodRestartsWithThePersonsActivity)
{
    QByteArray lines;
    // Enough lines to overflow the view, so that the wheel, the Page Down key and the scroll bar
    // have something to move.
    for (int i = 0; i < 400; ++i) {
        lines += "a line of the note to scroll through\n";
    }
    const QString note = textFile("note.txt", lines);
    startIn();
    // Qt's default coarse timer may be off by about 5 percent, up to 500 ms of these 10000, which
    // would drown the differences of 100 to 150 ms measured below.
    form->Timer2.setTimerType(Qt::PreciseTimer);
    form->Timer2.setInterval(10000);
    const auto wheel = [](QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        // An angle of -120 is one notch of an ordinary wheel, turned towards the person.
        QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &event);
    };
    // The lambdas call Memo1() when they are run, after the loop has shown the note.
    const struct Activity {
        const char* name;
        std::function<void()> act;
    } activities[] = {
        {"a key in the text", [&] { QTest::keyClick(form->Memo1(), Qt::Key_PageDown); }},
        {"a click in the text", [&] { QTest::mouseClick(form->Memo1()->viewport(), Qt::LeftButton); }},
        {"the wheel", [&] { wheel(form->Memo1()->viewport()); }},
        {"a click on a scroll bar", [&] { QTest::mouseClick(form->Memo1()->verticalScrollBar(), Qt::LeftButton); }},
        {"a selection dragged on",
         [&] {
             // A move that has no button of its own but the left one held down, which is how Qt
             // reports a drag.
             QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), form->Memo1()->viewport()->mapToGlobal(QPointF(40, 40)),
                              Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(form->Memo1()->viewport(), &move);
         }},
    };
    for (const Activity& a : activities) {
        form->ShowFile(note);
        ASSERT_TRUE(form->Timer2.isActive()) << a.name;
        QTest::qWait(150);
        const int left = form->Timer2.remainingTime();
        a.act();
        EXPECT_TRUE(form->Timer2.isActive()) << a.name;
        // After the wait at most about 9850 ms are left. A restart brings that back to about
        // 10000, above left + 100 = 9950; a timer that merely ran on would be below left.
        EXPECT_GT(form->Timer2.remainingTime(), left + 100) << a.name << " restarts the period";
    }
    form->ClearImageButtonClick();
    ASSERT_FALSE(form->Timer2.isActive());
    // The same actions with the timer stopped: they may prolong a period but not begin one.
    for (const Activity& a : activities) {
        a.act();
        EXPECT_FALSE(form->Timer2.isActive()) << a.name << " does not start it";
    }
}

// A name with control characters is shown escaped, on one line: in the
// status bar and in a message that names the file.
TEST_F(DisplayTest, NamesWithControlCharactersShowOnOneLine)
{
    const QString photo = picture(QStringLiteral("two\nlines\x1B.jpg"), {20, 20});
    startIn();
    form->ShowFile(photo);
    // A line feed becomes a backslash and n; a control character with no short form of its own,
    // here 0x1B, becomes \x and two hex digits.
    EXPECT_EQ(form->StatusBar->Text(), "File: two\\nlines\\x1B.jpg");
    messages.clear();
    form->ShowFile(folder() + QStringLiteral("/gone\r\n.txt"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains("gone\\r\\n.txt")) << messages[0].text.toStdString();
    EXPECT_EQ(form->StatusBar->Text(), "File: gone\\r\\n.txt");
}

TEST_F(DisplayTest, ClearViewEmptiesTheViewAndTheSelection)
{
    picture("a.jpg", {20, 20});
    startIn();
    ASSERT_TRUE(form->Image1->hasPicture());
    form->ClearImageButtonClick();
    EXPECT_FALSE(form->Image1->hasPicture());
    EXPECT_EQ(form->FileListBox1->selCount(), 0);
    EXPECT_FALSE(form->StopButton->isEnabled());
    EXPECT_TRUE(form->SettingsButton->isEnabled());
}

TEST_F(DisplayTest, EmptyPathOnlyWritesTheStatus)
{
    picture("a.jpg", {20, 20});
    startIn();
    // The folder's first picture is already on screen, and an empty path must not take it away.
    form->ShowFile(QString());
    EXPECT_EQ(form->StatusBar->Text(), "File: ");
    EXPECT_TRUE(form->Image1->hasPicture());
}

TEST_F(DisplayTest, UnreadableTextIsReportedAndTheProgramGoesOn)
{
    startIn();
    form->ShowFile(folder() + "/missing.txt");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.indexOf("missing.txt"), -1);
    // After the failed read the text view is empty and the form can still be used.
    EXPECT_EQ(form->Memo1()->toPlainText(), "");
}

} // namespace
