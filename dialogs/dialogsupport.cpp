/*
 * Gives dialogs a shared background picture, window frame and font, and turns the verdict of a
 * name check into words for the user.
 */
#include "dialogs/dialogsupport.h"

#include "resources/strings.h"

#include <QDialog>
#include <QFont>
#include <QPainter>
#include <QWidget>

QPixmap LoadDialogBackground()
{
    return QPixmap(QStringLiteral(":/images/dialogbg.png"));
}

void PaintDialogBackground(QWidget* dialog, const QPixmap& background)
{
    // The pixmap is null when the picture could not be loaded; the dialog then stays plain.
    if (!background.isNull()) {
        QPainter painter(dialog);
        painter.drawPixmap(0, 0, background);
    }
}

void ApplyDialogLook(QDialog& dialog, const QString& objectName, const QString& title)
{
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    // Call this before the dialog is shown, since setWindowFlags hides a visible window.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont dialogFont(QStringLiteral("MS Sans Serif"));
    dialogFont.setStyleHint(QFont::SansSerif);
    dialogFont.setPointSize(8);
    dialog.setFont(dialogFont);
}

QString NameRefusal(fileops::NameFault fault, const QString& name)
{
    switch (fault) {
    case fileops::NameFault::None:
        // None, like a value with no case here, ends in the empty text.
        break;
    case fileops::NameFault::Empty:
        return LoadStr(Msg::NameEmpty);
    case fileops::NameFault::Separator:
        return LoadStr(Msg::NameWithSeparator);
    case fileops::NameFault::DotName:
        return LoadStr(Msg::NameIsDots).arg(name);
    }
    return {};
}
