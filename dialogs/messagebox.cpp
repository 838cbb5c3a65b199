#include "dialogs/messagebox.h"

#include <QDialog>

QString ApplicationTitle = QStringLiteral("Velmora");
MessageHookFn MessageHook;

QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    if (MessageHook) {
        return MessageHook(text, icon);
    }
    // The program's texts separate lines with carriage returns.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QMessageBox box(icon, ApplicationTitle, shown, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
    }
    return QMessageBox::StandardButton(box.exec());
}

DialogHookFn DialogHook;

int ExecDialog(QDialog& dialog)
{
    if (DialogHook) {
        return DialogHook(dialog);
    }
    return dialog.exec();
}
