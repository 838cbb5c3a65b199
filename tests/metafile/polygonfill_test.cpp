// Solid polygons filled straight into the image must give QPainter's own
// pixels; what the filler refuses must be left untouched.
#include "metafilebuilder.h"
#include "testsupport.h"

#include "platform/metafile/gdiconstants.h"
#include "platform/metafile/metafileplayer.h"
#include "platform/metafile/polygonfill.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace metafile;

namespace {

// What QPainter draws for the same outlines, aliased, as the player draws.
QImage paintedByQt(QSize size, const QRect& clip, const QTransform& toDevice, const std::vector<QPolygonF>& contours,
                   Qt::FillRule rule, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setClipRect(clip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.setWorldTransform(toDevice);
    if (contours.size() == 1) {
        painter.drawPolygon(contours.front(), rule);
    } else {
        QPainterPath path;
        for (const QPolygonF& contour : contours) {
            if (contour.size() >= 2) {
                path.addPolygon(contour);
                path.closeSubpath();
            }
        }
        path.setFillRule(rule);
        painter.drawPath(path);
    }
    return image;
}

TEST(PolygonFiller, GivesQPaintersPixelsOrRefuses)
{
    // Random outlines of every sort: small and detailed, self-crossing,
    // several contours, corners off the picture, scaled, flipped, sheared.
    QRandomGenerator random(20240611);
    PolygonFiller filler;
    int filled = 0;
    for (int round = 0; round < 3000; ++round) {
        const QSize size(1 + int(random.bounded(120)), 1 + int(random.bounded(120)));
        const int kind = int(random.bounded(4));
        std::vector<QPolygonF> contours(kind == 3 ? 1 + random.bounded(3) : 1);
        for (QPolygonF& contour : contours) {
            const int points = 2 + int(random.bounded(kind == 0 ? 6 : 200));
            for (int i = 0; i < points; ++i) {
                if (kind == 1) {
                    contour.append(QPointF(random.bounded(1600) - 800, random.bounded(2400) - 1200));
                } else {
                    contour.append(QPointF(1 + random.generateDouble() * (size.width() - 2),
                                           random.generateDouble() * size.height() * 1.2 - 0.1 * size.height()));
                }
            }
            if (random.bounded(3) == 0) {
                contour.append(contour.first());
            }
        }
        QTransform toDevice;
        if (kind == 1) {
            toDevice = QTransform(size.width() / (random.bounded(2) ? 1000.0 : -1000.0), 0, 0,
                                  size.height() / (random.bounded(2) ? 1000.0 : -1000.0), size.width() / 2.0,
                                  size.height() / 2.0);
        } else if (random.bounded(4) == 0) {
            toDevice = QTransform(0.93, 0.1, -0.07, 1.02, 1.3, -0.7);
        }
        const Qt::FillRule rule = random.bounded(2) ? Qt::WindingFill : Qt::OddEvenFill;
        QRect clip(QPoint(0, 0), size);
        if (random.bounded(3) == 0) {
            clip = QRect(int(random.bounded(size.width())), int(random.bounded(size.height())),
                         1 + int(random.bounded(size.width())), 1 + int(random.bounded(size.height())))
                   & clip;
        }
        const QColor color(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256)));

        QImage direct(size, QImage::Format_ARGB32_Premultiplied);
        direct.fill(Qt::transparent);
        const bool done = filler.fill(direct, clip, toDevice, contours, rule, color.rgb());
        if (!done) {
            QImage untouched(size, QImage::Format_ARGB32_Premultiplied);
            untouched.fill(Qt::transparent);
            ASSERT_EQ(direct, untouched) << "round " << round;
            continue;
        }
        ++filled;
        ASSERT_EQ(direct, paintedByQt(size, clip, toDevice, contours, rule, color)) << "round " << round;
    }
    EXPECT_GT(filled, 600); // the cases it takes, not only refusals
}

TEST(PolygonFiller, RefusesWhatItCannotDoExactly)
{
    const QPolygonF triangle{{10, 10}, {50, 12}, {30, 40}};
    const QPolygonF beyondLeft{{-5, 10}, {50, 12}, {30, 40}};
    const QPolygonF beyondRight{{10, 10}, {70, 12}, {30, 40}};
    const QPolygonF farAway{{10, 10}, {50, 12}, {30, 1e9}};
    const QPolygonF notANumber{{10, 10}, {std::numeric_limits<qreal>::quiet_NaN(), 12}, {30, 40}};
    struct Case {
        const char* name;
        QPolygonF polygon;
        QTransform toDevice;
        bool taken;
    };
    const Case cases[] = {
        {"inside", triangle, QTransform(), true},
        {"past the left side", beyondLeft, QTransform(), false},
        {"past the right side", beyondRight, QTransform(), false},
        {"absurdly far", farAway, QTransform(), false},
        {"not a number", notANumber, QTransform(), false},
        {"projected", triangle, QTransform(1, 0, 0.001, 0, 1, 0, 0, 0, 1), false},
    };
    PolygonFiller filler;
    for (const Case& c : cases) {
        QImage image(60, 50, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QImage before = image.copy();
        const bool taken = filler.fill(image, image.rect(), c.toDevice, {&c.polygon, 1}, Qt::OddEvenFill, qRgb(255, 0, 0));
        EXPECT_EQ(taken, c.taken) << c.name;
        if (!taken) {
            EXPECT_EQ(image, before) << c.name;
        }
    }
}

// The player's fills through both ways: straight into an ARGB32 image, and
// through QPainter for a format the filler does not write.
void expectSameThroughQPainter(const QByteArray& data, const char* what)
{
    const std::optional<MetafilePicture> picture = MetafilePicture::fromData(data);
    ASSERT_TRUE(picture.has_value()) << what;
    const QSize size = picture->sizePixels();
    QImage direct(size, QImage::Format_ARGB32_Premultiplied);
    QImage painted(size, QImage::Format_RGBA8888_Premultiplied);
    for (QImage* image : {&direct, &painted}) {
        image->fill(Qt::transparent);
        QPainter painter(image);
        picture->play(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    EXPECT_EQ(direct, painted.convertToFormat(QImage::Format_ARGB32_Premultiplied)) << what;
}

TEST(PolygonFill, PlayerFillsAsQPainterDoes)
{
    // A frame that does not map the picture onto whole pixels.
    for (const int fillMode : {Alternate, Winding}) {
        Params rings;
        rings.rect(0, 0, 96, 96).u32(2).u32(10).u32(5).u32(5);
        for (const auto& [x, y] : {std::pair{3, 4}, {90, 7}, {88, 91}, {6, 85}, {3, 4}}) {
            rings.i16(qint16(x)).i16(qint16(y));
        }
        for (const auto& [x, y] : {std::pair{20, 22}, {70, 30}, {75, 77}, {25, 70}, {20, 22}}) {
            rings.i16(qint16(x)).i16(qint16(y));
        }
        Params star;
        star.rect(0, 0, 96, 96).u32(5);
        for (const auto& [x, y] : {std::pair{48, 5}, {75, 90}, {8, 35}, {88, 35}, {21, 90}}) {
            star.i16(qint16(x)).i16(qint16(y));
        }
        EmfBuilder emf;
        emf.frame(QRect(QPoint(0, 0), QPoint(2301, 2417)));
        emf.record(emr::SetPolyFillMode, Params().u32(quint32(fillMode)));
        emf.nullPen().solidBrush(1, 0x0000FF).select(1).record(emr::PolyPolygon16, rings);
        emf.solidBrush(2, 0x00FF00).select(2).select(kStockObjectFlag | BlackPen).record(emr::Polygon16, star);
        expectSameThroughQPainter(emf.build(), fillMode == Winding ? "winding" : "alternate");
    }
    const QByteArray santa = testsupport::readFile(testsupport::corpusDir() + "/wmf/poi_santa.wmf");
    ASSERT_FALSE(santa.isEmpty());
    expectSameThroughQPainter(santa, "poi_santa.wmf");
}

TEST(PolygonFill, RectanglesFillAsQPainterDoes)
{
    // Rectangles and pattern copies of every size and direction, under
    // frames that put their corners between pixels, some of them clipped.
    QRandomGenerator random(77);
    for (int round = 0; round < 200; ++round) {
        EmfBuilder emf;
        emf.frame(QRect(QPoint(0, 0), QPoint(1500 + int(random.bounded(2000)), 1500 + int(random.bounded(2000)))));
        // Halves and quarters of a pixel, where rounding rules part.
        const float scale = float(1 + random.bounded(8)) / 4;
        emf.record(emr::ModifyWorldTransform, Params().f32(scale).f32(0).f32(0).f32(scale).f32(0.25f).f32(0.5f).u32(4));
        emf.nullPen();
        for (quint32 i = 1; i <= 8; ++i) {
            if (i == 5) {
                emf.record(emr::IntersectClipRect, Params().rect(int(random.bounded(40)), int(random.bounded(40)),
                                                                 50 + int(random.bounded(50)), 50 + int(random.bounded(50))));
            }
            emf.solidBrush(i, random.bounded(0x1000000)).select(i);
            const int left = int(random.bounded(120)) - 10;
            const int top = int(random.bounded(120)) - 10;
            const int right = int(random.bounded(120)) - 10;
            const int bottom = int(random.bounded(120)) - 10;
            if (i % 2 == 0) {
                emf.rectangle(left, top, right, bottom);
            } else {
                // A pattern copy fills the rectangle's path, by other rules.
                Params blt;
                blt.rect(0, 0, 0, 0).i32(left).i32(top).i32(right - left).i32(bottom - top).u32(PatCopy);
                blt.i32(0).i32(0).f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0);
                blt.u32(0).u32(0).u32(0).u32(0);
                emf.record(emr::BitBlt, blt);
            }
        }
        expectSameThroughQPainter(emf.build(), "rectangles");
    }
}

TEST(ClipPath, RectangleClipsAsItsPolygonRegionDoes)
{
    // The same rectangle as four corners, and with a fifth point on an edge
    // (which makes it a general polygon), clip a fill alike.
    auto play = [](bool extraPoint, bool across) {
        Params corners;
        QList<QPoint> points = across ? QList<QPoint>{{71, 13}, {71, 80}, {9, 80}} : QList<QPoint>{{9, 80}, {71, 80}, {71, 13}};
        if (extraPoint) {
            points.insert(1, across ? QPoint(71, 40) : QPoint(40, 80));
        }
        corners.rect(0, 0, 96, 96).u32(quint32(points.size()));
        for (const QPoint& p : points) {
            corners.i16(qint16(p.x())).i16(qint16(p.y()));
        }
        EmfBuilder emf;
        emf.frame(QRect(QPoint(0, 0), QPoint(2301, 2417)));
        emf.record(emr::BeginPath).record(emr::MoveToEx, Params().i32(9).i32(13));
        emf.record(emr::PolylineTo16, corners).record(emr::EndPath);
        emf.record(emr::SelectClipPath, Params().u32(RgnCopy));
        emf.nullPen().solidBrush(1, 0x0000FF).select(1).rectangle(0, 0, 96, 96);
        const std::optional<MetafilePicture> picture = MetafilePicture::fromData(emf.build());
        return picture ? picture->toImage() : QImage();
    };
    for (const bool across : {true, false}) {
        const QImage rectangle = play(false, across);
        ASSERT_FALSE(rectangle.isNull());
        EXPECT_EQ(rectangle, play(true, across)) << across;
        EXPECT_NE(rectangle.pixel(40, 40), 0u);
        EXPECT_EQ(rectangle.pixel(4, 40), 0u);
    }
}

// A clip path reaching millions of rows beyond the picture, with slanted
// edges so that every row differs: only the part over the picture counts,
// and it clips as the same band ending just outside the picture does. (Such
// a path in a damaged file once took minutes and gigabytes to become a
// region.)
TEST(ClipPath, APathReachingFarBeyondThePictureClipsWhatItCoversInside)
{
    // A band between two slanted lines, x = 20 + y * 10 / 96 and 40 to the
    // right of it, from y = -reach to y = reach.
    auto play = [](int reach) {
        const int slant = reach / 96 * 10;
        const QList<QPoint> points = {{60 - slant, -reach}, {60 + slant, reach}, {20 + slant, reach}};
        Params corners;
        corners.rect(0, 0, 96, 96).u32(quint32(points.size()));
        for (const QPoint& p : points) {
            corners.i32(p.x()).i32(p.y());
        }
        EmfBuilder emf;
        emf.frame(QRect(QPoint(0, 0), QPoint(2301, 2417)));
        emf.record(emr::BeginPath).record(emr::MoveToEx, Params().i32(20 - slant).i32(-reach));
        emf.record(emr::PolylineTo, corners).record(emr::CloseFigure).record(emr::EndPath);
        emf.record(emr::SelectClipPath, Params().u32(RgnCopy));
        emf.nullPen().solidBrush(1, 0x0000FF).select(1).rectangle(0, 0, 96, 96);
        const std::optional<MetafilePicture> picture = MetafilePicture::fromData(emf.build());
        return picture ? picture->toImage() : QImage();
    };
    const QImage far = play(96 * 400'000);
    ASSERT_FALSE(far.isNull());
    EXPECT_NE(far.pixel(40, 48), 0u);
    EXPECT_EQ(far.pixel(10, 48), 0u);
    EXPECT_EQ(far.pixel(80, 48), 0u);
    EXPECT_EQ(far, play(96 * 2));
}

} // namespace
