// The main window without a mouse: names for assistive tools, the menu from
// the keyboard, and keys for the common commands.
#include "viewerfixture.h"

#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

QString accessibleName(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

QString withoutMnemonic(QString caption)
{
    return caption.remove(u'&');
}

TEST_F(ViewerTest, EveryButtonMenuItemAndControlIsNamedAsItIsShown)
{
    start();
    // Every toolbar button: named by its tooltip, described by its status text.
    int buttons = 0;
    for (QToolBar* bar : form->findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            if (button == nullptr) {
                continue; // the gap between the button groups
            }
            ++buttons;
            EXPECT_FALSE(action->toolTip().isEmpty()) << action->objectName().toStdString();
            EXPECT_EQ(accessibleName(button), action->toolTip()) << action->objectName().toStdString();
            EXPECT_EQ(button->accessibleDescription(), action->statusTip()) << action->objectName().toStdString();
        }
    }
    EXPECT_EQ(buttons, 20);

    // Every menu item: named by its caption, the mnemonic's mark left out.
    form->PopupMenu1->popup(form->mapToGlobal(QPoint(20, 20)));
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(form->PopupMenu1);
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = form->PopupMenu1->actions();
    ASSERT_EQ(menu->childCount(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        if (items[i]->isSeparator()) {
            continue;
        }
        EXPECT_FALSE(items[i]->text().isEmpty());
        EXPECT_EQ(menu->child(i)->text(QAccessible::Name), withoutMnemonic(items[i]->text()))
            << items[i]->objectName().toStdString();
    }
    form->PopupMenu1->hide();

    // Every other control with a tooltip: named by it. (A combo box tells
    // assistive tools on Linux its current text as its name, and its given
    // name through its relations, so the given name is what is compared.)
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->window() == form.get() && !w->toolTip().isEmpty() && qobject_cast<QToolButton*>(w) == nullptr) {
            EXPECT_EQ(w->accessibleName(), w->toolTip()) << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
    }
}

TEST_F(ViewerTest, TheMenuOpensFromTheKeyboardAndItsLettersChoose)
{
    start();
    const struct {
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } openers[] = {
        {form->FileListBox1, Qt::Key_Menu, Qt::NoModifier},
        {form->DirectoryListBox1, Qt::Key_F10, Qt::ShiftModifier},
    };
    for (const auto& o : openers) {
        ASSERT_FALSE(form->PopupMenu1->isVisible());
        QTest::keyClick(o.focus, o.key, o.modifiers);
        EXPECT_TRUE(form->PopupMenu1->isVisible()) << o.focus->objectName().toStdString();
        form->PopupMenu1->hide();
    }
    // Plain F10 is not the menu key.
    QTest::keyClick(form->FileListBox1, Qt::Key_F10);
    EXPECT_FALSE(form->PopupMenu1->isVisible());

    // With the menu open, a caption's underlined letter chooses its item.
    form->TextFilesMenu->trigger();
    ASSERT_TRUE(form->TTypeButton->isChecked());
    QTest::keyClick(form->FileListBox1, Qt::Key_Menu);
    ASSERT_TRUE(form->PopupMenu1->isVisible());
    QTest::keyClick(form->PopupMenu1, Qt::Key_I);
    EXPECT_FALSE(form->PopupMenu1->isVisible());
    EXPECT_TRUE(form->ITypeButton->isChecked());
}

TEST_F(ViewerTest, KeysStartTheCommonCommandsEvenWithTheirToolbarHidden)
{
    start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->EncryptToolbar->hide();
    form->SettingsToolbar->hide();
    const struct {
        QAction* action;
        Qt::Key key;
    } cases[] = {
        {form->EncryptButton, Qt::Key_E},
        {form->DecryptButton, Qt::Key_D},
        {form->PrintButton, Qt::Key_P},
        {form->ExitButton, Qt::Key_Q},
    };
    for (const auto& c : cases) {
        // Only whether the key reaches the command; the command itself is
        // tested where it is built.
        QObject::disconnect(c.action, &QAction::triggered, form.get(), nullptr);
        c.action->setEnabled(true);
        QSignalSpy triggered(c.action, &QAction::triggered);
        QTest::keyClick(form->FileListBox1, c.key, Qt::ControlModifier);
        EXPECT_EQ(triggered.count(), 1) << c.action->objectName().toStdString();
        // A disabled command is not started by its key.
        c.action->setEnabled(false);
        QTest::keyClick(form->FileListBox1, c.key, Qt::ControlModifier);
        EXPECT_EQ(triggered.count(), 1) << c.action->objectName().toStdString();
    }
}

} // namespace
