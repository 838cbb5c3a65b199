#pragma once

#include "platform/metafile/bytereader.h"
#include "platform/metafile/dib.h"
#include "platform/metafile/gdidevice.h"
#include "platform/metafile/metafileformat.h"

class QPainter;

namespace metafile {

void playEmf(const ParsedMetafile& metafile, QPainter& painter, const QRectF& target);
void playWmf(const ParsedMetafile& metafile, QPainter& painter, const QRectF& target);

inline QColor colorRef(quint32 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// EMF points and rectangles: 32-bit x then y.
inline QPointF point32(ByteReader& in)
{
    const qint32 x = in.i32();
    const qint32 y = in.i32();
    return QPointF(x, y);
}

inline QRectF rect32(ByteReader& in)
{
    const QPointF topLeft = point32(in);
    const QPointF bottomRight = point32(in);
    return QRectF(topLeft, bottomRight);
}

// WMF points come y before x.
inline QPointF pointYX(ByteReader& in)
{
    const qint16 y = in.i16();
    const qint16 x = in.i16();
    return QPointF(x, y);
}

// Records of an Enhanced Metafile. Every handler reads through a reader
// bounded by its record and drops the record when a field is missing.
class EmfPlayer {
public:
    EmfPlayer(const ParsedMetafile& metafile, GdiDevice& dc) : m_metafile(metafile), m_dc(dc) {}
    void play(const Record& record);

private:
    // emfplayer.cpp
    void playState(quint32 type, ByteReader& in);
    void playShape(quint32 type, ByteReader& in);
    void playObject(quint32 type, ByteReader& in, const ByteReader& whole);
    // emfbitmaps.cpp
    void playBitmap(quint32 type, ByteReader& in, const ByteReader& whole);
    void playText(quint32 type, ByteReader& in, const ByteReader& whole);
    void playRegion(quint32 type, ByteReader& in);
    void playGradient(ByteReader& in);
    const GdiBrush* brushAt(quint32 index) const;
    QString faceName(QStringView name);

    const ParsedMetafile& m_metafile;
    GdiDevice& m_dc;
    TextRun m_run; // kept between text records for its buffers
    std::vector<QString> m_faces;
};

// Records of a Windows Metafile; parameters come in reverse order.
class WmfPlayer {
public:
    WmfPlayer(const ParsedMetafile& metafile, GdiDevice& dc) : m_metafile(metafile), m_dc(dc) {}
    void play(const Record& record);

private:
    // wmfplayer.cpp
    bool playState(quint16 function, ByteReader& in);
    bool playShape(quint16 function, ByteReader& in);
    bool playObject(quint16 function, ByteReader& in);
    // wmfbitmaps.cpp
    bool playBitmap(quint16 function, ByteReader& in, qsizetype recordWords);
    bool playText(quint16 function, ByteReader& in);
    bool playRegion(quint16 function, ByteReader& in);
    const GdiRegion* regionAt(quint16 index) const;

    const ParsedMetafile& m_metafile;
    GdiDevice& m_dc;
};

} // namespace metafile
