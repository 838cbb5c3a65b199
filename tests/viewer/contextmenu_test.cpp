#include "viewerfixture.h"

#include "controls/atstatusbar.h"
#include "platform/widgets/directorylistbox.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTimer>

namespace {

class ContextMenuTest : public ViewerTest {
protected:
    void startWithAPicture()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(folder() + "/a.jpg"));
        start();
        form->DirectoryListBox1->setDirectory(folder());
    }
};

// The context menu belongs to the whole window: every widget in it opens
// the menu, those that bring menus of their own (the text views, the scroll
// bars) too.
TEST_F(ContextMenuTest, OpensOverEveryWidgetOfTheWindow)
{
    startWithAPicture();
    QList<QWidget*> widgets{form.get()};
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->window() == form.get()) {
            widgets.append(w);
        }
    }
    ASSERT_GT(widgets.size(), 20);
    for (QWidget* w : widgets) {
        const QPoint at = w->rect().center();
        // A menu of the widget's own runs a loop of its own: close it, so
        // that the test goes on to say which widget opened it.
        QTimer::singleShot(0, form.get(), [this] {
            if (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr && popup != form->PopupMenu1) {
                popup->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &event);
        EXPECT_TRUE(form->PopupMenu1->isVisible())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
        form->PopupMenu1->hide();
    }
}

// A menu item's hint reaches the status bar as a control's does.
TEST_F(ContextMenuTest, MenuItemHintsReachTheStatusBar)
{
    startWithAPicture();
    // With a pass phrase held, so that the enciphered-files item is enabled.
    form->setPassPhrase(QStringLiteral("a pass phrase of some length"));
    form->IsPassPhraseSet();
    form->PopupMenu1->popup(form->mapToGlobal(QPoint(20, 20)));
    const struct {
        QAction* item;
        const char* status;
    } cases[] = {
        {form->EncryptedFilesMenu, "Show enctypted files"},
        {form->N1, "ExitMenu"},
        {form->ImageFilesMenu, ""},
    };
    for (const auto& c : cases) {
        form->StatusBar->setText("before");
        form->PopupMenu1->setActiveAction(c.item);
        EXPECT_EQ(form->StatusBar->Text(), c.status) << c.item->objectName().toStdString();
    }
    form->PopupMenu1->hide();
}

} // namespace
