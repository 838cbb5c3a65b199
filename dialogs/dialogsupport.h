#pragma once

#include "platform/fileops.h"

#include <QPixmap>
#include <QString>

class QDialog;
class QWidget;

// The dialogs' background picture, drawn unscaled at the top left.
QPixmap LoadDialogBackground();
void PaintDialogBackground(QWidget* dialog, const QPixmap& background);

// The look the program's own dialogs share: a title bar with only the close
// box, and the small sans-serif face of their design.
void ApplyDialogLook(QDialog& dialog, const QString& objectName, const QString& title);

// The words for a typed name that CheckName refuses; empty for a good one.
QString NameRefusal(fileops::NameFault fault, const QString& name);
