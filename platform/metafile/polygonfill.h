#pragma once

#include <QImage>
#include <QPolygonF>
#include <QRect>
#include <QTransform>

#include <span>
#include <vector>

namespace metafile {

// Fills closed outlines with one opaque colour straight into an image's
// pixels, giving the pixels QPainter's aliased fill gives: corners rounded
// to 1/64 pixel, a pixel filled when its centre is inside, crossings taken
// in 16.16 fixed point down each edge. On detailed outlines QPainter spends
// most of its time on bookkeeping around the same scan conversion.
//
// It takes only what it can do exactly: outlines whose crossings stay clear
// of the clip's left and right sides, without absurd coordinates. Anything
// else it refuses, drawing nothing, and the caller leaves it to QPainter.
class PolygonFiller {
public:
    // contours: closed outlines, mapped by toDevice into the image's pixels.
    // clip: the pixels that may change, within the image. An outline whose
    // last point is not its first is closed as QPainter closes it; one of
    // fewer than two points is passed over.
    bool fill(QImage& image, const QRect& clip, const QTransform& toDevice, std::span<const QPolygonF> contours,
              Qt::FillRule rule, QRgb color);
    // The pixels of a rectangle, within the image, in one opaque colour.
    static void fillRect(QImage& image, const QRect& pixels, QRgb color);

private:
    struct Fixed {
        int x;   // 26.6
        int y;
        int row; // the first row whose centre is at or below y
    };
    struct Edge {
        qint64 x;     // 16.16, where the edge crosses the current row's centre
        qint64 delta; // change of x from one row to the next
        int bottom;   // last row crossed
        int winding;
        int next;     // the next edge that starts on the same row, or -1
    };

    bool convert(const QTransform& toDevice, std::span<const QPolygonF> contours);
    bool buildEdges(int top, int bottom, qint64 left, qint64 right);
    void scan(QImage& image, int top, int bottom, Qt::FillRule rule, QRgb color);

    std::vector<Fixed> m_points; // grows only; the first m_pointCount are in use
    std::size_t m_pointCount = 0;
    int m_minRow = 0; // least and greatest Fixed::row
    int m_maxRow = 0;
    std::vector<std::size_t> m_contourEnds;
    std::vector<Edge> m_edges;
    std::vector<int> m_rowStarts; // per row from the top: the first edge starting there, or -1
    std::vector<Edge*> m_active;
};

} // namespace metafile
