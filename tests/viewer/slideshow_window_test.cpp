#include "viewerfixture.h"

#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QTest>

namespace {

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
    // f3 cannot be shown: its error message opens while the tick runs, and
    // the slide timer fires again meanwhile.
    QFile broken(folder("f3.bmp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a bitmap");
    broken.close();
    select({1, 3, 5, 7});
    setLoop(false);
    int nested = 0;
    MessageHook = [&](const QString&, QMessageBox::Icon) {
        if (nested++ < 3) {
            form->Timer1Timer();
        }
        return QMessageBox::Ok;
    };
    form->SlideShowButtonClick();
    form->Timer1Timer();   // f3: the error, with a tick inside it
    EXPECT_EQ(nested, 1);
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
    QTest::qWait(1100);   // a modification time of its own
    ASSERT_TRUE(changed.save(folder("f6.bmp"), "BMP"));
    form->Timer1Timer();
    EXPECT_EQ(shown(), "f6.bmp");
    EXPECT_EQ(red(), 7);
}

} // namespace
