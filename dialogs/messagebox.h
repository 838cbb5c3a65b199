#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

// The program's title, the caption of every message box.
extern const QString ApplicationTitle;   // "Velmora"

// Where every message box and every modal dialog of the program goes. The
// program's start-up hands the windows one that shows them on screen; tests
// hand them one that answers, so that nothing modal blocks them.
class MessageSink {
public:
    virtual ~MessageSink() = default;

    // A message box captioned with the application title; returns the
    // button that closed it.
    QMessageBox::StandardButton showMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        return message(parent, text, icon, buttons, defaultButton);
    }
    // Runs a dialog modally and returns its result.
    int execDialog(QDialog& dialog) { return exec(dialog); }

protected:
    virtual QMessageBox::StandardButton message(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    virtual int exec(QDialog& dialog) = 0;
};

// The running program's sink: real message boxes and modal loops.
class ScreenMessages final : public MessageSink {
protected:
    QMessageBox::StandardButton message(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    int exec(QDialog& dialog) override;
};
