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

#include <algorithm>
#include <optional>
#include <utility>

namespace {

QString svgFile(const QString& name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

const BakedIcon* findBaked(const QString& name, QSize size)
{
    if (size.width() != size.height()) {
        return nullptr;
    }
    for (const BakedIcon& baked : bakedIcons()) {
        if (baked.size == size.width() && name == QLatin1String(baked.name)) {
            return &baked;
        }
    }
    return nullptr;
}

// Serves the baked pixels where they fit and the toolkit's SVG icon
// elsewhere; the other modes are made from the normal pixels by the style,
// as the SVG icon engine makes them.
class BakedIconEngine final : public QIconEngine {
public:
    explicit BakedIconEngine(QString name) : m_name(std::move(name)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const BakedIcon* baked = findBaked(m_name, size);
        if (baked == nullptr) {
            return drawn().pixmap(size, 1.0, mode, state);
        }
        const auto key = std::pair(baked, mode);
        const auto cached = m_pixmaps.constFind(key);
        if (cached != m_pixmaps.cend()) {
            return *cached;
        }
        QPixmap pixmap = QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(baked->pixels), baked->width,
                                                   baked->height, baked->width * 4,
                                                   QImage::Format_ARGB32_Premultiplied));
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

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (const BakedIcon* baked = findBaked(m_name, size)) {
            return QSize(baked->width, baked->height);
        }
        return drawn().actualSize(size, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        QSize size = rect.size();
        if (painter->device() != nullptr) {
            size *= painter->device()->devicePixelRatio();
        }
        painter->drawPixmap(rect, pixmap(size, mode, state));
    }

    QIconEngine* clone() const override { return new BakedIconEngine(m_name); }
    QString key() const override { return QStringLiteral("velmora-baked"); }
    // Scalable, as an SVG icon is: no fixed sizes.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }

private:
    QIcon& drawn()
    {
        if (!m_drawn) {
            m_drawn = QIcon(svgFile(m_name));
        }
        return *m_drawn;
    }

    QString m_name;
    std::optional<QIcon> m_drawn;
    QHash<std::pair<const BakedIcon*, int>, QPixmap> m_pixmaps;
};

} // namespace

QIcon programIcon(const QString& name)
{
    const bool baked = std::any_of(bakedIcons().begin(), bakedIcons().end(),
                                   [&name](const BakedIcon& icon) { return name == QLatin1String(icon.name); });
    if (!baked && !QFile::exists(svgFile(name))) {
        return {};
    }
    return QIcon(new BakedIconEngine(name));
}
