#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// The program's title, the caption of every message box.
extern QString ApplicationTitle;   // "Velmora"

// Shows a message box captioned with the application title. Tests replace
// the box through MessageHook so that nothing modal blocks them.
QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
using MessageHookFn = std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::Icon icon)>;
extern MessageHookFn MessageHook;

class QDialog;

// Runs a dialog modally and returns its result. Tests answer dialogs through
// DialogHook instead, so that nothing modal blocks them.
int ExecDialog(QDialog& dialog);
using DialogHookFn = std::function<int(QDialog& dialog)>;
extern DialogHookFn DialogHook;
