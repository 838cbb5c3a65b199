#pragma once

#include "platform/metafile/fontcache.h"
#include "platform/metafile/gdiobjects.h"
#include "platform/metafile/polygonfill.h"

#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRawFont>
#include <QRegion>
#include <QStringDecoder>
#include <QTransform>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace metafile {

// The part of a device context that SaveDC keeps and RestoreDC brings back.
struct DcState {
    int mapMode = MmText;
    QPointF windowOrg;
    QSizeF windowExt{1, 1};
    QPointF viewportOrg;
    QSizeF viewportExt{1, 1};
    QTransform world;

    GdiPen pen;
    GdiBrush brush;
    GdiFont font;

    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    int bkMode = Opaque;
    quint32 textAlign = 0;
    int textCharExtra = 0;
    int polyFillMode = Alternate;
    int rop2 = R2CopyPen;
    int stretchMode = 0;
    bool arcClockwise = false;
    qreal miterLimit = 10;
    QPointF position; // current position, logical units

    // Clipping in target coordinates; none means unclipped.
    std::optional<QRegion> clip;
    std::optional<QRegion> metaClip;
};

enum class ArcKind { Arc, Chord, Pie };

// Text as a record states it, before layout.
struct TextRun {
    QPointF reference;
    QString text;
    std::vector<qreal> dx; // logical advances per UTF-16 unit; empty for natural advances
    quint32 options = 0;
    std::optional<QRectF> rect;
};

// A GDI device context drawn onto a QPainter: mapping modes, objects,
// clipping, paths and the drawing primitives both metafile formats need.
// "Device" space is the reference device of the metafile; deviceToTarget
// carries it into the painter's coordinates.
class GdiDevice {
public:
    struct Setup {
        QRectF target;
        QTransform deviceToTarget;
        QSizeF devicePixelsPerMm{96.0 / 25.4, 96.0 / 25.4};
        // WMF: the window maps onto the target, as when a program plays a
        // metafile into a rectangle; viewport records, where a file has
        // them, work inside that rectangle.
        bool fixedViewport = false;
    };

    GdiDevice(QPainter& painter, const Setup& setup);
    ~GdiDevice();
    GdiDevice(const GdiDevice&) = delete;
    GdiDevice& operator=(const GdiDevice&) = delete;

    DcState& state() { return m_state; }
    ObjectTable& objects() { return m_objects; }

    // Mapping.
    void setMapMode(int mode);
    void setWindowOrg(QPointF origin);
    void setWindowExt(QSizeF extent);
    void setViewportOrg(QPointF origin);
    void setViewportExt(QSizeF extent);
    void offsetWindowOrg(QPointF offset);
    void offsetViewportOrg(QPointF offset);
    void scaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void scaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    void setWorldTransform(const QTransform& transform);
    void modifyWorldTransform(const QTransform& transform, quint32 mode);
    QTransform logicalToDevice() const;
    QTransform logicalToTarget() const;
    const QTransform& deviceToTarget() const { return m_setup.deviceToTarget; }
    void mappingChanged();

    // Device context stack.
    void saveDc();
    void restoreDc(int which);

    // Objects.
    void selectObject(const GdiObject& object);
    void selectStockObject(quint32 stock);

    // Clipping; rectangles in logical units, regions in target coordinates.
    void intersectClipRect(const QRectF& rect);
    void excludeClipRect(const QRectF& rect);
    void offsetClip(QPointF logicalOffset);
    void combineClip(const std::optional<QRegion>& region, int mode);
    void selectClipPath(int mode);
    void setMetaRegion();
    QRegion deviceRectsToTarget(const std::vector<QRect>& rects) const;
    QRegion logicalRectsToTarget(const std::vector<QRect>& rects) const;

    // Lines and shapes, logical units.
    void moveTo(QPointF point);
    void lineTo(QPointF point);
    void polyline(const QPolygonF& points);
    void polylineTo(const QPolygonF& points);
    void polyBezier(const QPolygonF& points);
    void polyBezierTo(const QPolygonF& points);
    void polygon(const QPolygonF& points);
    void polyPolygon(const std::vector<QPolygonF>& polygons);
    void polyPolyline(const std::vector<QPolygonF>& polylines);
    void rectangle(const QRectF& box);
    void roundRect(const QRectF& box, QSizeF corner);
    void ellipse(const QRectF& box);
    void arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind);
    void arcTo(const QRectF& box, QPointF start, QPointF end);
    void angleArc(QPointF centre, qreal radius, qreal startDegrees, qreal sweepDegrees);
    void setPixel(QPointF point, const QColor& color);

    // Paths.
    void beginPath();
    void endPath();
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();

    // Regions, in target coordinates.
    void fillRegion(const QRegion& region, const GdiBrush& brush);
    void frameRegion(const QRegion& region, const GdiBrush& brush, QSizeF strokeLogical);
    void invertRegion(const QRegion& region);

    // Bitmaps: source pixels of image drawn into dest (logical units; a
    // negative width or height mirrors).
    void drawBitmap(const QRectF& dest, const QImage& image, const QRectF& source, quint32 rop);
    void patBlt(const QRectF& dest, quint32 rop);
    void alphaBlend(const QRectF& dest, const QImage& image, const QRectF& source, quint8 constantAlpha);
    void gradientRect(const QRectF& rect, const QColor& from, const QColor& to, bool vertical);
    void fillPolygonFlat(const QPolygonF& polygon, const QColor& color);

    // Text (gditext.cpp).
    void textOut(const TextRun& run);
    // Bytes of an ANSI text record in the code page of the selected font.
    QString decodeAnsi(const QByteArray& bytes);

private:
    // Brings the clip and the mapping up to date and sets the painter's
    // transform to the logical one.
    void applyPainterState();
    // The same, leaving the painter's transform as it is.
    void updateMapping();
    void applyClip();
    bool setRop2Mode();
    QPen makePen() const;
    QBrush makeBrush(const GdiBrush& brush) const;
    void drawPrimitive(bool fill, bool stroke, const std::function<void()>& draw);
    // Fills outlines (of two or more points) straight into the painter's
    // image when that gives QPainter's pixels; false, having drawn nothing,
    // when it does not apply (gdifill.cpp).
    bool fillDirect(std::span<const QPolygonF> contours);
    bool fillRectDirect(const QRectF& box);
    QImage* directFillTarget(QRgb& color);
    bool penIsNull() const;
    // The composition a binary raster operation draws with; none for R2_NOP.
    std::optional<QPainter::CompositionMode> rop2Composition() const;
    void drawShape(QPainterPath path, bool fill, bool stroke);
    Qt::FillRule fillRule() const;
    void addToPathOrDraw(const QPainterPath& shape, bool closedShape);
    QPainterPath arcPath(const QRectF& box, QPointF start, QPointF end, ArcKind kind, bool moveFirst) const;
    void setClip(std::optional<QRegion> region);

    QPainter& m_painter;
    Setup m_setup;
    DcState m_state;
    std::vector<DcState> m_saved;
    ObjectTable m_objects;
    QTransform m_base;
    QRegion m_baseClip;
    QRegion m_appliedClip; // the painter's clip, in target coordinates, while the clip is not dirty
    QTransform m_logicalToTarget;
    QTransform m_logicalToPainter; // m_logicalToTarget * m_base
    bool m_mappingDirty = true;    // the two above are out of date
    bool m_transformDirty = true;  // the painter's transform is not the logical one
    bool m_painterIdentity = false; // it is the identity, which text runs set
    bool m_deviceIdentity = false;  // the painter's device adds no transform of its own
    bool m_imageDevice = false;     // the painter draws into a QImage that fillDirect can write
    PolygonFiller m_filler;
    bool m_clipDirty = true;
    bool m_rasterOps = false;
    std::optional<QSizeF> m_virtualDevice; // WMF: the first viewport extent stated

    std::shared_ptr<ResolvedFont> resolveFont(const GdiFont& font);
    // The phases of textOut (gditext.cpp), each passing what it works out on
    // in a TextPlan.
    struct TextPlan;
    struct TextMapping;
    const TextMapping& textMapping();
    qreal emPixels(ResolvedFont& resolved, qreal sy) const;
    bool measureText(const TextRun& run, TextPlan& plan);
    const QString& textAsDrawn(const TextRun& run, TextPlan& plan);
    void findGlyphs(const TextRun& run, TextPlan& plan);
    void workOutAdvances(TextPlan& plan);
    void placeText(const TextRun& run, TextPlan& plan);
    void preparePainterForText(const TextRun& run, const TextPlan& plan);
    void drawPlacedText(const TextPlan& plan);
    void moveCurrentPosition(const TextPlan& plan);

    FontCache* m_fontCache = nullptr; // the shared cache, or m_localFonts
    // Fonts resolved during this play, off the main thread.
    std::unique_ptr<FontCache> m_localFonts;
    // The font of the last text record: runs of text mostly share one.
    std::optional<GdiFont> m_lastFont;
    std::shared_ptr<ResolvedFont> m_lastResolved;
    int m_lastPixels = 0;
    SizedFont m_lastSized;
    QPen m_textPen{QColor(Qt::black)};
    bool m_painterHasTextPen = false; // the painter's pen is m_textPen
    QString m_textCopy;               // text whose symbol codes or control characters were replaced
    std::vector<qreal> m_dxCopy;      // the advances of symbol codes so replaced
    struct TextMapping {
        qreal sx = 0; // target pixels per logical unit
        qreal sy = 0;
        qreal worldAngle = 0; // degrees, counterclockwise as text turns
    };
    std::optional<TextMapping> m_textMapping; // worked out again after the mapping changes

    // Kept from one text record to the next, so that drawing text allocates
    // nothing in the common case.
    struct TextBuffers {
        std::vector<quint32> glyphs;
        std::vector<QPointF> positions;
        std::vector<qreal> advances;   // local units, per code point
        std::vector<qsizetype> starts; // first UTF-16 unit of each code point
        QGlyphRun glyphRun;
    };
    TextBuffers m_textBuffers;

    std::map<int, QStringDecoder> m_decoders;

    bool m_inPath = false;
    QPainterPath m_path; // logical units
};

} // namespace metafile
