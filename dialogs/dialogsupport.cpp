#include "dialogs/dialogsupport.h"

#include <QPainter>
#include <QWidget>

QPixmap LoadDialogBackground()
{
    return QPixmap(QStringLiteral(":/images/dialogbg.png"));
}

void PaintDialogBackground(QWidget* dialog, const QPixmap& background)
{
    if (!background.isNull()) {
        QPainter painter(dialog);
        painter.drawPixmap(0, 0, background);
    }
}
