// Reaching the main window without a mouse and through assistive tools:
// accessible names for the toolbar buttons, keys for the common commands and
// the window's menu from the keyboard.
#include "viewer/keyboardaccess.h"

#include "viewer/viewform.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <initializer_list>
#include <utility>

namespace {

// Opens the window's menu with the Menu key or Shift+F10 from whichever of
// its controls has the focus, as a right click there would.
class MenuKeyFilter : public QObject {
public:
    MenuKeyFilter(QWidget* window, QMenu* menu) : QObject(window), m_window(window), m_menu(menu) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || !watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != m_window) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(e);
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (!menuKey && !shiftF10) {
            return false;
        }
        m_menu->popup(widget->mapToGlobal(widget->rect().center()));
        return true;
    }

private:
    QWidget* m_window;
    QMenu* m_menu;
};

} // namespace

void composeKeyboardAccess(TViewForm& form)
{
    // The buttons show icons only: their tooltips name them for screen
    // readers, and the status texts describe them.
    for (QToolBar* bar : {form.MainToolbar, form.EncryptToolbar, form.SettingsToolbar}) {
        for (QAction* action : bar->actions()) {
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
                button->setAccessibleName(action->toolTip());
                button->setAccessibleDescription(action->statusTip());
            }
        }
    }

    // Keys for the commands used most; the window holds the actions too, so
    // that the keys work while a toolbar floats or is hidden. Every other
    // command is in the window's menu, under its underlined letter.
    const std::initializer_list<std::pair<QAction*, QKeySequence>> keys{
        {form.EncryptButton, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {form.DecryptButton, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {form.PrintButton, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {form.ExitButton, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& [action, key] : keys) {
        action->setShortcut(key);
        form.addAction(action);
    }

    qApp->installEventFilter(new MenuKeyFilter(&form, form.PopupMenu1));
}
