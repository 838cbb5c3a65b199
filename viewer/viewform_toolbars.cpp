// The toolbars' placement, kept under the toolbar subkeys of the root key
// with the value names of the toolbar layer.
#include "viewer/viewform.h"

#include "settings/settingsstore.h"
#include "platform/registry/registry.h"

#include <QHash>
#include <QToolBar>

#include <tuple>

namespace {

// The registry's placement of a toolbar, as the toolbar layer keeps it.
struct Placement {
    // These defaults also serve a toolbar with nothing stored while another has something: it is
    // shown in the top dock, first row.
    bool visible = true;
    QString dockedTo = QStringLiteral("TopDock");
    int row = 0;
    int pos = 0;
};

// Areas other than left and right, the bottom one included, are written as the top dock.
QString dockName(Qt::ToolBarArea area)
{
    switch (area) {
    case Qt::LeftToolBarArea:
        return QStringLiteral("LeftDock");
    case Qt::RightToolBarArea:
        return QStringLiteral("RightDock");
    default:
        return QStringLiteral("TopDock");
    }
}

// The reverse of dockName, ignoring case. Unknown names give the top area, and so does the "nil"
// that is saved for a floating toolbar.
Qt::ToolBarArea dockArea(const QString& name)
{
    if (name.compare(QStringLiteral("LeftDock"), Qt::CaseInsensitive) == 0) {
        return Qt::LeftToolBarArea;
    }
    if (name.compare(QStringLiteral("RightDock"), Qt::CaseInsensitive) == 0) {
        return Qt::RightToolBarArea;
    }
    return Qt::TopToolBarArea;
}

// Text that is not a whole number, empty text included, gives the fallback: "12" reads as 12, "1x"
// as the fallback.
int storedNumber(const Registry& reg, const char* name, int fallback)
{
    bool ok = false;
    const int value = settingsstore::readText(reg, QLatin1String(name)).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

void TViewForm::saveToolbars()
{
    const QList<QToolBar*> bars{MainToolbar, EncryptToolbar, SettingsToolbar};
    for (QToolBar* bar : bars) {
        const Qt::ToolBarArea area = toolBarArea(bar);
        const bool vertical = area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea;
        // The coordinate that toolbars in one row share: y in a horizontal dock, x in a vertical
        // one.
        const auto line = [vertical](const QToolBar* b) { return vertical ? b->x() : b->y(); };
        QList<int> lines;
        for (const QToolBar* other : bars) {
            if (!other->isFloating() && toolBarArea(other) == area && !lines.contains(line(other))) {
                lines.append(line(other));
            }
        }
        std::sort(lines.begin(), lines.end());
        Registry reg;
        if (!reg.openKey(settingsstore::kRootKey + u'\\' + bar->objectName(), true)) {
            continue;
        }
        const QRect floatRect = bar->isFloating() ? bar->frameGeometry() : QRect();
        // isHidden reports an explicit hide, so a toolbar still counts as visible when only its
        // window is not showing.
        reg.writeString("Visible", bar->isHidden() ? QStringLiteral("0") : QStringLiteral("1"));
        reg.writeString("DockedTo", bar->isFloating() ? QStringLiteral("nil") : dockName(area));
        // A floating toolbar's line may not be in the list; indexOf then gives -1, which is stored
        // as row 0.
        reg.writeString("DockRow", QString::number(std::max<qsizetype>(0, lines.indexOf(line(bar)))));
        reg.writeString("DockPos", QString::number(vertical ? bar->y() : bar->x()));
        reg.writeString("FloatLeft", QString::number(floatRect.left()));
        reg.writeString("FloatTop", QString::number(floatRect.top()));
        // QRect's right and bottom are inclusive, so one is added to store the outer edge: left
        // 100 and width 200 give right() 299, stored as 300. A docked toolbar has a null
        // rectangle, whose right() is -1, and stores 0.
        reg.writeString("FloatRight", QString::number(floatRect.isNull() ? 0 : floatRect.right() + 1));
        reg.writeString("FloatBottom", QString::number(floatRect.isNull() ? 0 : floatRect.bottom() + 1));
        reg.writeString("FloatRightX", QString::number(floatRect.isNull() ? 0 : floatRect.right() + 1));
    }
    // The exact layout, floating toolbars included, for the next restore.
    Registry root;
    if (root.openKey(settingsstore::kRootKey, true)) {
        // The state is binary, so it is stored as Base64 text. Qt matches toolbars in it by object
        // name, so renaming one loses its place.
        const QByteArray state = saveState();
        root.writeString("ToolbarLayout", QString::fromLatin1(state.toBase64()));
    }
}

// Reads the named values first, then prefers the exact layout and falls back on the named values
// if that cannot be applied. With nothing stored for any toolbar, the layout stays as it was
// built.
void TViewForm::restoreToolbars()
{
    const QList<QToolBar*> bars{MainToolbar, EncryptToolbar, SettingsToolbar};
    QHash<QToolBar*, Placement> placements;
    bool anyStored = false;
    for (QToolBar* bar : bars) {
        Registry reg;
        Placement p;
        // The presence of DockedTo marks a toolbar as stored; without it the defaults stand.
        if (reg.openKey(settingsstore::kRootKey + u'\\' + bar->objectName(), true) && reg.valueExists("DockedTo")) {
            anyStored = true;
            p.visible = storedNumber(reg, "Visible", 1) != 0;
            p.dockedTo = settingsstore::readText(reg, "DockedTo");
            p.row = storedNumber(reg, "DockRow", 0);
            p.pos = storedNumber(reg, "DockPos", 0);
        }
        placements.insert(bar, p);
    }
    if (!anyStored) {
        return;
    }
    bool exact = false;
    {
        Registry root;
        if (root.openKey(settingsstore::kRootKey, false)) {
            const QByteArray state = QByteArray::fromBase64(settingsstore::readText(root, "ToolbarLayout").toLatin1());
            exact = !state.isEmpty() && restoreState(state);
        }
    }
    if (!exact) {
        // Rebuild from the named values: dock, then row, then place in the row.
        QList<QToolBar*> ordered = bars;
        // Sorting by area first keeps each dock's toolbars together, so that they can be added one
        // after another in row and position order.
        std::sort(ordered.begin(), ordered.end(), [&](QToolBar* a, QToolBar* b) {
            const Placement& pa = placements[a];
            const Placement& pb = placements[b];
            return std::tuple(int(dockArea(pa.dockedTo)), pa.row, pa.pos) < std::tuple(int(dockArea(pb.dockedTo)), pb.row, pb.pos);
        });
        // All are taken out before any is added back, since addToolBar appends to its area and the
        // sorted order would otherwise not hold.
        for (QToolBar* bar : ordered) {
            removeToolBar(bar);
        }
        QHash<int, int> lastRow;
        for (QToolBar* bar : ordered) {
            const Placement& p = placements[bar];
            const Qt::ToolBarArea area = dockArea(p.dockedTo);
            // A break starts a new row whenever the row number changes within an area. Rows 0, 0
            // and 2 give one break, before the third toolbar, so gaps in the numbers leave no
            // empty rows.
            if (lastRow.contains(area) && lastRow[area] != p.row) {
                addToolBarBreak(area);
            }
            lastRow[area] = p.row;
            addToolBar(area, bar);
        }
    }
    // Comes last because removeToolBar hides each toolbar, and restoreState sets visibility of its
    // own; the stored Visible value has the final word.
    for (QToolBar* bar : bars) {
        bar->setVisible(placements[bar].visible);
    }
}
