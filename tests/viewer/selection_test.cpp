#include "viewerfixture.h"

#include "controls/atstatusbar.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <functional>

namespace {

// Every change of the selection the user makes in the file list reaches the
// window, so the count label and the slide-show command describe the
// selection a batch would process.
class SelectionTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            ASSERT_TRUE(image.save(folder() + "/" + QLatin1String(name)));
        }
    }

public:
    TFileListBox* list() const { return form->FileListBox1; }

    QPoint centre(int row) const { return list()->visualRect(list()->model()->index(row, 0)).center(); }

    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, centre(row));
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        list()->setFocus();
        QTest::keyClick(list(), k, modifiers);
    }
};

TEST_F(SelectionTest, EveryUserChangeOfTheSelectionReachesTheWindow)
{
    struct Case {
        const char* what;
        std::function<void(SelectionTest&)> before;   // from a alone selected and shown
        std::function<void(SelectionTest&)> action;
        QString label;
        bool slideShow;
        QString shown;   // the status after the action; "unchanged" when nothing is shown
    };
    const Case cases[] = {
        {"a click on the empty part clears the selection",
         [](SelectionTest& t) { t.click(1, Qt::ControlModifier); },
         [](SelectionTest& t) {
             const QRect area = t.list()->viewport()->rect();
             ASSERT_FALSE(t.list()->indexAt(QPoint(5, area.bottom() - 2)).isValid());
             QTest::mouseClick(t.list()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, area.bottom() - 2));
         },
         "0 files selected of 3", false, "unchanged"},
        {"Ctrl+A through the list's own shortcut", {}, [](SelectionTest& t) { t.key(Qt::Key_A, Qt::ControlModifier); },
         "3 files selected of 3", true, "unchanged"},
        {"Ctrl-clicking the focused entry leaves the focus where it was",
         [](SelectionTest& t) { t.click(1, Qt::ControlModifier); },
         [](SelectionTest& t) { t.click(1, Qt::ControlModifier); }, "1 files selected of 3", false, "File: b.jpg"},
        // The window sees Space first, whatever the shift state: with entries
        // selected it is the abort key, so the list never toggles with it.
        {"Ctrl+Space is the window's abort, not the list's toggle",
         [](SelectionTest& t) { t.key(Qt::Key_Down, Qt::ControlModifier); },
         [](SelectionTest& t) { t.key(Qt::Key_Space, Qt::ControlModifier); }, "1 files selected of 3", false,
         "Aborted"},
        {"a plain click on one of several selected entries keeps only it",
         [](SelectionTest& t) {
             t.click(1, Qt::ControlModifier);
             t.click(2, Qt::ControlModifier);
         },
         [](SelectionTest& t) { t.click(2); }, "1 files selected of 3", false, "File: c.jpg"},
        {"Shift+click extends the selection", {}, [](SelectionTest& t) { t.click(2, Qt::ShiftModifier); },
         "3 files selected of 3", true, "unchanged"},
    };
    for (const Case& c : cases) {
        start();
        form->DirectoryListBox1->setDirectory(folder());
        ASSERT_EQ(form->FilesLabel->text(), "1 files selected of 3") << c.what;
        if (c.before) {
            c.before(*this);
        }
        form->StatusBar->setText("unchanged");
        c.action(*this);
        EXPECT_EQ(form->FilesLabel->text(), c.label) << c.what;
        EXPECT_EQ(QStringLiteral("%1 files selected of 3").arg(list()->selCount()), c.label)
            << c.what << ": the label tells the list's real selection";
        EXPECT_EQ(form->SlideShowButton->isEnabled(), c.slideShow) << c.what;
        EXPECT_EQ(form->StatusBar->Text(), c.shown) << c.what;
        finish();
    }
}

// The program's own changes of the selection raise nothing: the handlers
// that make them refresh the window themselves.
TEST_F(SelectionTest, TheProgramsOwnChangesRaiseNoEvent)
{
    start();
    form->DirectoryListBox1->setDirectory(folder());
    int raised = 0;
    QObject::connect(list(), &TFileListBox::changed, form.get(), [&raised] { ++raised; });
    list()->selectAll();
    list()->clearSelection();
    list()->setSelected(2, true);
    list()->setItemIndex(1);
    EXPECT_EQ(raised, 0);
    click(0);
    EXPECT_EQ(raised, 1) << "one event for one click";
}

} // namespace
