#pragma once

#include "dialogs/messagebox.h"

#include <QDialog>

#include <functional>

// A message sink that answers instead of showing: nothing modal waits for a
// person. Unset, a message box is answered OK and a dialog is cancelled.
class AnsweringSink final : public MessageSink {
public:
    std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::Icon icon)> onMessage;
    std::function<int(QDialog& dialog)> onDialog;

protected:
    QMessageBox::StandardButton message(QWidget*, const QString& text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return onMessage ? onMessage(text, icon) : QMessageBox::Ok;
    }
    int exec(QDialog& dialog) override { return onDialog ? onDialog(dialog) : int(QDialog::Rejected); }
};
