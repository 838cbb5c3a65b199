#pragma once

#include "platform/fileops.h"

#include <QMessageBox>
#include <QPixmap>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

// What the small folder dialogs need from the program: its title and its
// one way of showing a message box (so that tests can answer it).
struct DialogContext {
    QString title;
    std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::Icon icon)> message;
};

// The dialogs' background picture, drawn unscaled at the top left.
QPixmap LoadDialogBackground();
void PaintDialogBackground(QWidget* dialog, const QPixmap& background);

// The look the program's own dialogs share: a title bar with only the close
// box, and the small sans-serif face of their design.
void ApplyDialogLook(QDialog& dialog, const QString& objectName, const QString& title);

// The words for a typed name that CheckName refuses; empty for a good one.
QString NameRefusal(fileops::NameFault fault, const QString& name);
