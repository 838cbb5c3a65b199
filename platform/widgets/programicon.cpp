/*
 * Gives the program's icons by name, from pixel arrays compiled into the program where the
 * requested size is among them, and from the SVG resource elsewhere. programIcon() collects the
 * table entries of the name and passes them to an engine. Painting goes through the engine's
 * pixmap(), which looks for an entry of the exact size, adapts it to the icon mode through the
 * style, and caches the result for each entry and mode.
 */
#include "platform/widgets/programicon.h"

#include "resources/bakedicons.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QVarLengthArray>

#include <optional>
#include <utility>

namespace {

QString svgFile(const QString& name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

using BakedSizes = QVarLengthArray<const BakedIcon*, 2>;

// The result holds pointers into the baked table, not copies of its entries. Two fit without a
// heap allocation; a name baked at more sizes still works.
BakedSizes bakedSizesOf(const QString& name)
{
    BakedSizes sizes;
    for (const BakedIcon& baked : bakedIcons()) {
        if (name == QLatin1String(baked.name)) {
            sizes.append(&baked);
        }
    }
    return sizes;
}

// Serves the baked pixels where they fit and the toolkit's SVG icon
// elsewhere; the other modes are made from the normal pixels by the style,
// as the SVG icon engine makes them.
class BakedIconEngine final : public QIconEngine {
public:
    BakedIconEngine(QString name, BakedSizes baked) : m_name(std::move(name)), m_baked(std::move(baked)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const BakedIcon* baked = find(size);
        if (baked == nullptr) {
            return drawn().pixmap(size, 1.0, mode, state);
        }
        // The state is not part of the key, because the baked pixels and the style's changes to
        // them are the same for on and off.
        const auto key = std::pair(baked, mode);
        const auto cached = m_pixmaps.constFind(key);
        if (cached != m_pixmaps.cend()) {
            return *cached;
        }
        // The image refers to the table's pixels in place. Rows follow each other without padding,
        // so a width of 20 makes 80 bytes a row.
        QPixmap pixmap = QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(baked->pixels), baked->width,
                                                   baked->height, baked->width * 4,
                                                   QImage::Format_ARGB32_Premultiplied));
        // Only a QApplication has a widget style. Under a plain QGuiApplication the normal pixels
        // serve for every mode.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
            if (!generated.isNull()) {
                pixmap = generated;
            }
        }
        m_pixmaps.insert(key, pixmap);
        return pixmap;
    }

    // The answer can be smaller than the square asked for: a picture twice as wide as high, baked
    // at 20, reports 20 by 10.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (const BakedIcon* baked = find(size)) {
            return QSize(baked->width, baked->height);
        }
        return drawn().actualSize(size, mode, state);
    }

    // The rectangle is in logical units, while the baked sizes are in device pixels. At a ratio of
    // 1.25 a 16 by 16 rectangle asks for 20 by 20 pixels, which are then drawn into the original
    // rectangle.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        QSize size = rect.size();
        if (painter->device() != nullptr) {
            size *= painter->device()->devicePixelRatio();
        }
        painter->drawPixmap(rect, pixmap(size, mode, state));
    }

    QIconEngine* clone() const override { return new BakedIconEngine(m_name, m_baked); }
    QString key() const override { return QStringLiteral("velmora-baked"); }
    // Scalable, as an SVG icon is: no fixed sizes.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }

private:
    // Compares with the square an icon was drawn into, not with its width and height. A request
    // for 16 by 20 therefore finds nothing and goes to the SVG icon.
    const BakedIcon* find(QSize size) const
    {
        for (const BakedIcon* baked : m_baked) {
            if (size == QSize(baked->size, baked->size)) {
                return baked;
            }
        }
        return nullptr;
    }

    // Made at the first size without baked pixels, so an icon shown only at baked sizes never
    // opens its SVG file.
    QIcon& drawn()
    {
        if (!m_drawn) {
            m_drawn = QIcon(svgFile(m_name));
        }
        return *m_drawn;
    }

    QString m_name;
    BakedSizes m_baked; // this icon's entries of the baked table
    std::optional<QIcon> m_drawn;
    QHash<std::pair<const BakedIcon*, int>, QPixmap> m_pixmaps;
};

} // namespace

QIcon programIcon(const QString& name)
{
    // The resource is looked up only when no baked entry has the name. With neither, the null icon
    // tells callers such as TProgramStyle::standardIcon() to use something else.
    BakedSizes baked = bakedSizesOf(name);
    if (baked.isEmpty() && !QFile::exists(svgFile(name))) {
        return {};
    }
    return QIcon(new BakedIconEngine(name, std::move(baked)));
}
