#include "platform/metafile/polygonfill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace metafile {
namespace {

// Outlines reaching farther than this from the picture are left to
// QPainter, which clips them before it scans them.
constexpr qreal kMaxCoordinate = 30000;

constexpr qint64 kOne = 65536; // 1.0 in 16.16

// Four pixels to a store: plain loops over single pixels are not widened by
// the compiler at the optimisation level used.
void fillPixels(quint32* pixels, int count, quint32 value)
{
    const quint32 four[4] = {value, value, value, value};
    for (; count >= 8; count -= 8, pixels += 8) {
        std::memcpy(pixels, four, sizeof four);
        std::memcpy(pixels + 4, four, sizeof four);
    }
    for (; count > 0; --count) {
        *pixels++ = value;
    }
}

} // namespace

bool PolygonFiller::fill(QImage& image, const QRect& clip, const QTransform& toDevice,
                         std::span<const QPolygonF> contours, Qt::FillRule rule, QRgb color)
{
    const QRect area = clip & image.rect();
    if (area.isEmpty() || !convert(toDevice, contours)) {
        return false;
    }
    if (m_pointCount < 3) {
        return true; // no area
    }
    // Rows whose centres the outline spans, within the clip.
    const int top = std::max(area.top(), m_minRow);
    const int bottom = std::min(area.bottom(), m_maxRow - 1);
    if (top > bottom) {
        return true;
    }
    if (!buildEdges(top, bottom, qint64(area.left()) * kOne, (qint64(area.right()) + 1) * kOne)) {
        return false;
    }
    scan(image, top, bottom, rule, color);
    return true;
}

bool PolygonFiller::convert(const QTransform& toDevice, std::span<const QPolygonF> contours)
{
    // Mapped with QTransform's own arithmetic, term by term in its order
    // (this file is built without contracted multiply-adds), so that the
    // points are bit for bit those QPainter maps.
    const QTransform::TransformationType type = toDevice.type();
    if (type == QTransform::TxProject) {
        return false;
    }
    const qreal m11 = toDevice.m11();
    const qreal m12 = toDevice.m12();
    const qreal m21 = toDevice.m21();
    const qreal m22 = toDevice.m22();
    const qreal dx = toDevice.dx();
    const qreal dy = toDevice.dy();
    auto map = [&](QPointF p) {
        switch (type) {
        case QTransform::TxNone:
            return p;
        case QTransform::TxTranslate:
            return QPointF(p.x() + dx, p.y() + dy);
        case QTransform::TxScale:
            return QPointF(m11 * p.x() + dx, m22 * p.y() + dy);
        default:
            return QPointF(m11 * p.x() + m21 * p.y() + dx, m12 * p.x() + m22 * p.y() + dy);
        }
    };
    std::size_t count = 0;
    m_contourEnds.clear();
    m_minRow = std::numeric_limits<int>::max();
    m_maxRow = std::numeric_limits<int>::min();
    for (const QPolygonF& contour : contours) {
        if (contour.size() < 2) {
            continue; // as a painter path made of these outlines leaves it out
        }
        // Closed as QPainter closes it: back to the first point unless the
        // last one already is (as QPointF compares them, before mapping).
        const bool closing = contour.constLast() != contour.constFirst();
        const std::size_t base = count;
        count += std::size_t(contour.size()) + (closing ? 1 : 0);
        if (m_points.size() < count) {
            m_points.resize(count);
        }
        Fixed* out = m_points.data() + base;
        for (const QPointF& point : contour) {
            const QPointF d = map(point);
            // Also false for coordinates that are not numbers.
            if (!(std::abs(d.x()) <= kMaxCoordinate && std::abs(d.y()) <= kMaxCoordinate)) {
                return false;
            }
            const int y = qRound(d.y() * 64);
            const int row = (y + 32) >> 6;
            m_minRow = std::min(m_minRow, row);
            m_maxRow = std::max(m_maxRow, row);
            *out++ = Fixed{qRound(d.x() * 64), y, row};
        }
        if (closing) {
            *out = m_points[base];
        }
        m_contourEnds.push_back(count);
    }
    m_pointCount = count;
    return true;
}

bool PolygonFiller::buildEdges(int top, int bottom, qint64 left, qint64 right)
{
    m_edges.clear();
    m_rowStarts.assign(std::size_t(bottom - top + 1), -1);
    std::size_t start = 0;
    for (const std::size_t end : m_contourEnds) {
        for (std::size_t i = start; i + 1 < end; ++i) {
            const Fixed* a = &m_points[i];
            const Fixed* b = &m_points[i + 1];
            // Most edges of a detailed outline reach no row's centre.
            if (a->row == b->row) {
                continue;
            }
            int winding = 1;
            if (a->y > b->y) {
                std::swap(a, b);
                winding = -1;
            }
            // The rows whose centres (y + 0.5) the edge reaches.
            const int first = std::max(top, a->row);
            const int last = std::min(bottom, b->row - 1);
            if (first > last) {
                continue;
            }
            qint64 x = kOne / 2 + qint64(a->x) * 1024;
            qint64 slope = 0;
            if (b->x != a->x) {
                slope = qint64(qreal(b->x - a->x) / qreal(b->y - a->y) * qreal(kOne));
                x += (slope * (qint64(first) * kOne + kOne / 2 - qint64(a->y) * 1024)) >> 16;
            }
            // Crossings at or beyond the clip's sides are where QPainter
            // cuts the edge itself: such outlines are left to it.
            const qint64 lastX = x + slope * (last - first);
            if (std::min(x, lastX) <= left || std::max(x, lastX) >= right) {
                return false;
            }
            int& row = m_rowStarts[std::size_t(first - top)];
            m_edges.push_back(Edge{x, slope, last, winding, row});
            row = int(m_edges.size() - 1);
        }
        start = end;
    }
    return true;
}

void PolygonFiller::fillRect(QImage& image, const QRect& pixels, QRgb color)
{
    const QRect area = pixels & image.rect();
    if (area.isEmpty()) {
        return;
    }
    const quint32 value = 0xFF000000u | color;
    uchar* const bits = image.bits();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<quint32*>(bits + qsizetype(y) * image.bytesPerLine());
        fillPixels(line + area.left(), area.width(), value);
    }
}

void PolygonFiller::scan(QImage& image, int top, int bottom, Qt::FillRule rule, QRgb color)
{
    if (m_edges.empty()) {
        return;
    }
    const int mask = rule == Qt::WindingFill ? ~0 : 1;
    const quint32 value = 0xFF000000u | color;
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    m_active.clear();
    for (int y = top; y <= bottom; ++y) {
        for (int index = m_rowStarts[std::size_t(y - top)]; index >= 0; index = m_edges[std::size_t(index)].next) {
            m_active.push_back(&m_edges[std::size_t(index)]);
        }
        if (m_active.empty()) {
            continue;
        }
        // The active edges stay nearly in order from row to row.
        for (std::size_t i = 1; i < m_active.size(); ++i) {
            Edge* const edge = m_active[i];
            std::size_t j = i;
            for (; j > 0 && edge->x < m_active[j - 1]->x; --j) {
                m_active[j] = m_active[j - 1];
            }
            m_active[j] = edge;
        }
        // Spans between crossings where the winding says inside; edges that
        // end on this row leave the list.
        auto* line = reinterpret_cast<quint32*>(bits + qsizetype(y) * stride);
        int winding = 0;
        int from = 0;
        std::size_t kept = 0;
        for (Edge* edge : m_active) {
            const int x = int(edge->x >> 16);
            if (winding & mask) {
                const int begin = std::clamp(from, 0, width);
                fillPixels(line + begin, std::clamp(x, begin, width) - begin, value);
            }
            from = x;
            winding += edge->winding;
            if (edge->bottom > y) {
                edge->x += edge->delta;
                m_active[kept++] = edge;
            }
        }
        m_active.resize(kept);
    }
}

} // namespace metafile
