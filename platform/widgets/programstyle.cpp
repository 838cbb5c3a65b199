/*
 * Wraps a base style and steps in at three points: some standard icons, the background and border
 * of toolbars, and a few toolbar measures. What it does not handle goes on to the base style. Its
 * icons and the background picture are made at first use and kept in mutable members, since the
 * overriding methods are const.
 */
#include "platform/widgets/programstyle.h"

#include "platform/widgets/programicon.h"

#include <QPainter>
#include <QStyleOption>
#include <QToolBar>

namespace {

#include "resources/images/dockbg.xpm"

const QColor kDockBorder(0x9a, 0xaa, 0xbb);

// A null widget gives false, so style calls made without a widget go to the base style.
bool isToolBar(const QWidget* widget)
{
    return qobject_cast<const QToolBar*>(widget) != nullptr;
}

// The program's icon for a standard icon it draws itself; empty when the
// desktop's serves.
QString iconName(QStyle::StandardPixmap icon)
{
    const char* name = nullptr;
    switch (icon) {
    case QStyle::SP_ToolBarHorizontalExtensionButton:
        name = "more-right";
        break;
    case QStyle::SP_ToolBarVerticalExtensionButton:
        name = "more-down";
        break;
    case QStyle::SP_DriveHDIcon:
        name = "drive";
        break;
    case QStyle::SP_DriveFDIcon:
        name = "removable";
        break;
    case QStyle::SP_DirHomeIcon:
        name = "home";
        break;
    case QStyle::SP_DirOpenIcon:
        name = "folder-open";
        break;
    case QStyle::SP_DirClosedIcon:
    case QStyle::SP_DirIcon:
        name = "folder";
        break;
    // The empty name tells standardIcon() to ask the base style.
    default:
        return {};
    }
    return QLatin1String(name);
}

} // namespace

TProgramStyle::TProgramStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

QIcon TProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // Only the program's own icons are kept, as they depend on the icon number alone. The base
    // style is also given the option and the widget, so it is asked each time.
    const auto known = m_icons.constFind(icon);
    if (known != m_icons.cend()) {
        return *known;
    }
    const QString name = iconName(icon);
    const QIcon own = name.isEmpty() ? QIcon() : programIcon(name);
    // Reached both for an icon that iconName() does not list and for a listed one that
    // programIcon() cannot find.
    if (own.isNull()) {
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    return *m_icons.insert(icon, own);
}

// A null pixmap marks the picture as not made yet. It comes from an array compiled into the
// program, so no file is opened.
const QPixmap& TProgramStyle::dockTile() const
{
    if (m_dockTile.isNull()) {
        m_dockTile = QPixmap(dockbg_xpm);
    }
    return m_dockTile;
}

void TProgramStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    // Both tests are needed: the element can also be drawn for a widget that is no QToolBar, or
    // for none.
    if (element != CE_ToolBar || !isToolBar(widget)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Saving and restoring keeps the border's pen from affecting what the caller draws next.
    painter->save();
    painter->drawTiledPixmap(option->rect, dockTile());
    painter->setPen(kDockBorder);
    // A one-pixel outline covers one column and one row more than its rectangle. For a bar of 100
    // by 30 the rectangle is 99 by 29, which keeps the right and bottom lines inside the bar.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

int TProgramStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // These values apply only when the toolbar itself is passed as the widget; a query for a
    // button on it gets the base style's.
    if (isToolBar(widget)) {
        // A one-pixel border and margin, the buttons side by side.
        switch (metric) {
        case PM_ToolBarFrameWidth:
        case PM_ToolBarItemMargin:
            return 1;
        case PM_ToolBarItemSpacing:
            return 0;
        default:
            break;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}
