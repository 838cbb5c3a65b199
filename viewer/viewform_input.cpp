// The window's input beyond its commands: the event filter every event of
// the application passes, hints in the status bar, the context menu, and
// files dropped on the window.
#include "viewer/viewform.h"

#include "controls/atstatusbar.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QStatusTipEvent>
#include <QUrl>

void TViewForm::ShowMyHint(const QString& hint)
{
    StatusBar->setText(hint);
}

bool TViewForm::eventFilter(QObject* watched, QEvent* e)
{
    noteActivity(watched, e);
    if (previewKey(watched, e)) {
        return true;
    }
    if (e->type() == QEvent::StatusTip && watched == PopupMenu1) {
        ShowMyHint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    if (e->type() == QEvent::ContextMenu && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == this || isAncestorOf(widget)) {
            PopupMenu1->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

bool TViewForm::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        ShowMyHint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

QMenu* TViewForm::createPopupMenu()
{
    return nullptr;   // the window's context menu is PopupMenu1
}

void TViewForm::dragEnterEvent(QDragEnterEvent* e)
{
    // A drop switches folder and kind, which a batch must not see.
    if (m_batchRunning) {
        e->ignore();
        return;
    }
    if (e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
    }
}

void TViewForm::dropEvent(QDropEvent* e)
{
    if (m_batchRunning) {
        e->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : e->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    e->acceptProposedAction();
    dropFiles(paths);
}
