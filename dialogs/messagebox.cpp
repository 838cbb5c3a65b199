/*
 * Puts message texts and modal dialogs on the screen for the rest of the program, each call
 * blocking until the user closes the window.
 */
#include "dialogs/messagebox.h"

#include <QDialog>

const QString ApplicationTitle = QStringLiteral("Velmora");

QMessageBox::StandardButton ScreenMessages::message(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton)
{
    // The program's texts separate lines with carriage returns.
    QString shown = text;
    // The pair goes first, or "a\r\nb" would become "a\n\nb" and show an empty line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QMessageBox box(icon, ApplicationTitle, shown, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
    }
    return QMessageBox::StandardButton(box.exec());
}

int ScreenMessages::exec(QDialog& dialog)
{
    return dialog.exec();
}
