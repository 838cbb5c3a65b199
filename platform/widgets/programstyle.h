#pragma once

#include <QHash>
#include <QPixmap>
#include <QProxyStyle>

// The desktop's style, with the program's own pictures for the drive, folder
// and toolbar-overflow icons that the main window shows in its first frame,
// and the dock background tiled behind the toolbars.
//
// The toolkit finds its own such icons by searching the icon theme and then
// reading picture files of its own, and the toolkit loads every picture reader
// installed (TIFF, WebP and the rest, with their libraries) to read any file
// at all: tens of milliseconds before the window could appear. A style sheet
// for the background would read a file too, and restyle every control.
class TProgramStyle : public QProxyStyle {
public:
    // Wraps a new instance of the style named baseKey (the one the
    // application would use).
    explicit TProgramStyle(const QString& baseKey);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

private:
    const QPixmap& dockTile() const;

    mutable QHash<int, QIcon> m_icons;
    mutable QPixmap m_dockTile;
};
