#include "platform/widgets/programicon.h"
#include "resources/bakedicons.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QImage pixels(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(size, size), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QIcon svgIcon(const char* name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

// The pixels drawn at build time must be the ones the toolkit's SVG icon
// engine draws, in every mode, or the icons would change with the size or the
// screen they are shown at.
TEST(ProgramIcon, BakedPixelsAreTheOnesTheSvgEngineDraws)
{
    ASSERT_FALSE(bakedIcons().empty());
    for (const BakedIcon& baked : bakedIcons()) {
        SCOPED_TRACE(std::string(baked.name) + " at " + std::to_string(baked.size));
        const QIcon own = programIcon(QLatin1String(baked.name));
        const QIcon svg = svgIcon(baked.name);
        ASSERT_FALSE(own.isNull());
        ASSERT_FALSE(svg.isNull());
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Selected}) {
            const QImage expected = pixels(svg, baked.size, mode);
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(pixels(own, baked.size, mode), expected) << "mode " << mode;
        }
        EXPECT_EQ(own.actualSize(QSize(baked.size, baked.size)), QSize(baked.width, baked.height));
    }
}

TEST(ProgramIcon, OtherSizesAreDrawnFromTheSvgFile)
{
    const QIcon own = programIcon(QStringLiteral("folder"));
    for (const int size : {12, 24, 48}) {
        SCOPED_TRACE(size);
        const QImage expected = pixels(svgIcon("folder"), size);
        ASSERT_EQ(expected.size(), QSize(size, size));
        EXPECT_EQ(pixels(own, size), expected);
        EXPECT_EQ(pixels(own, size, QIcon::Disabled), pixels(svgIcon("folder"), size, QIcon::Disabled));
    }
    // Scalable, as the SVG icon is: the window's icon is then offered at the
    // usual sizes.
    EXPECT_TRUE(own.availableSizes().isEmpty());
    EXPECT_TRUE(programIcon(QStringLiteral("no-such-icon")).isNull());
}

} // namespace
