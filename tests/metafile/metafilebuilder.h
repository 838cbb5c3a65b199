#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <vector>

// Little-endian parameter bytes for hand-made records.
class Params {
public:
    Params& u8(quint8 v);
    Params& u16(quint16 v);
    Params& i16(qint16 v) { return u16(quint16(v)); }
    Params& u32(quint32 v);
    Params& i32(qint32 v) { return u32(quint32(v)); }
    Params& f32(float v);
    Params& bytes(const QByteArray& b);
    Params& rect(int left, int top, int right, int bottom) { return i32(left).i32(top).i32(right).i32(bottom); }
    Params& utf16(const QString& text);
    Params& pad4();
    const QByteArray& data() const { return m_data; }
    operator const QByteArray&() const { return m_data; }

private:
    QByteArray m_data;
};

// An Enhanced Metafile made in code: 96 x 96 pixels at natural size, whose
// reference device pixels are the target's pixels.
class EmfBuilder {
public:
    EmfBuilder& record(quint32 type, const QByteArray& params = {});
    EmfBuilder& frame(QRect frame01mm) { m_frame = frame01mm; return *this; }
    QByteArray build(bool withEof = true) const;
    // Record helpers used by several tests.
    EmfBuilder& solidBrush(quint32 index, quint32 colorRef);
    EmfBuilder& select(quint32 index);
    EmfBuilder& rectangle(int left, int top, int right, int bottom);
    EmfBuilder& nullPen();
    // A logical font of the given em height in pixels (a negative height).
    EmfBuilder& font(quint32 index, const QString& face, int pixels, quint8 charSet = 0, bool underline = false,
                     bool strikeOut = false);
    // ExtTextOutW at (x, y), with the natural advances or, when advance is
    // positive, that advance for every character.
    EmfBuilder& textW(int x, int y, const QString& text, int advance = 0);

private:
    QRect m_frame{QPoint(0, 0), QPoint(2540, 2540)};
    std::vector<QByteArray> m_records;
};

// A Windows Metafile made in code, placeable unless told otherwise.
class WmfBuilder {
public:
    WmfBuilder& record(quint16 function, const QByteArray& params = {});
    WmfBuilder& placeable(QRect box, int unitsPerInch) { m_box = box; m_inch = unitsPerInch; m_placeable = true; return *this; }
    WmfBuilder& plain() { m_placeable = false; return *this; }
    QByteArray build(bool withEof = true) const;
    WmfBuilder& window(int x, int y, int width, int height);
    WmfBuilder& solidBrush(quint32 colorRef);
    WmfBuilder& select(quint16 index);
    WmfBuilder& nullPen();
    WmfBuilder& rectangle(int left, int top, int right, int bottom);
    WmfBuilder& font(const QString& face, int pixels, quint8 charSet = 0);
    WmfBuilder& textOut(int x, int y, const QByteArray& bytes);

private:
    bool m_placeable = true;
    QRect m_box{QPoint(0, 0), QPoint(95, 95)};
    int m_inch = 96;
    std::vector<QByteArray> m_records;
};
