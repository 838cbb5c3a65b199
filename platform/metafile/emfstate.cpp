// Enhanced Metafile records that change the device context's state.
#include "platform/metafile/players.h"

#include <cmath>
#include <cstring>

namespace metafile {
namespace {

// Applies the records that change how later records draw: mapping, world transform, saved states,
// modes, colours and clipping. EmfPlayer::play sends every type it does not list to playState, so
// unknown records arrive here as well and fall through to the empty default. Records with fields
// are read in full and checked with in.ok() before anything changes, so a truncated one leaves the
// state as it was. Changes go either through m_dc's methods or straight into its DcState. xform
// reads the six matrix values for the two transform records.
QTransform xform(ByteReader& in)
{
    // The values are read into locals because C++ does not fix the order in which constructor
    // arguments are evaluated; reading inside the call could mix up the matrix.
    const float m11 = in.f32();
    const float m12 = in.f32();
    const float m21 = in.f32();
    const float m22 = in.f32();
    const float dx = in.f32();
    const float dy = in.f32();
    return QTransform(m11, m12, m21, m22, dx, dy);
}

} // namespace

void EmfPlayer::playState(quint32 type, ByteReader& in)
{
    // Refers to the device context's own state, so assignments take effect at once. The save and
    // restore cases do not use it after their calls, and new code there should fetch the state
    // again.
    DcState& s = m_dc.state();
    switch (type) {
    case emr::SetWindowExtEx:
    case emr::SetViewportExtEx: {
        const QPointF e = point32(in);
        if (in.ok()) {
            type == emr::SetWindowExtEx ? m_dc.setWindowExt(QSizeF(e.x(), e.y()))
                                        : m_dc.setViewportExt(QSizeF(e.x(), e.y()));
        }
        break;
    }
    case emr::SetWindowOrgEx:
    case emr::SetViewportOrgEx: {
        const QPointF p = point32(in);
        if (in.ok()) {
            type == emr::SetWindowOrgEx ? m_dc.setWindowOrg(p) : m_dc.setViewportOrg(p);
        }
        break;
    }
    case emr::ScaleViewportExtEx:
    case emr::ScaleWindowExtEx: {
        // Each numerator is followed by its denominator, x before y. The values are handed on as
        // read, a zero denominator included.
        const qint32 xNum = in.i32();
        const qint32 xDenom = in.i32();
        const qint32 yNum = in.i32();
        const qint32 yDenom = in.i32();
        if (in.ok()) {
            type == emr::ScaleWindowExtEx ? m_dc.scaleWindowExt(xNum, xDenom, yNum, yDenom)
                                          : m_dc.scaleViewportExt(xNum, xDenom, yNum, yDenom);
        }
        break;
    }
    case emr::SetMapMode: {
        const quint32 mode = in.u32();
        if (in.ok()) {
            m_dc.setMapMode(int(mode));
        }
        break;
    }
    case emr::SetWorldTransform:
    case emr::ModifyWorldTransform: {
        const QTransform t = xform(in);
        // SetWorldTransform has no mode field, so it is played as a modification with mode 4,
        // which replaces the whole matrix. Only ModifyWorldTransform reads on.
        const quint32 mode = type == emr::SetWorldTransform ? 4 : in.u32();
        if (in.ok()) {
            m_dc.modifyWorldTransform(t, mode);
        }
        break;
    }
    case emr::SaveDc:
        m_dc.saveDc();
        break;
    case emr::RestoreDc: {
        // Must stay signed: GDI uses negative numbers to count back from the latest save.
        const qint32 which = in.i32();
        if (in.ok()) {
            m_dc.restoreDc(which);
        }
        break;
    }
    case emr::SetBkMode:
    case emr::SetPolyFillMode:
    case emr::SetRop2:
    case emr::SetStretchBltMode:
    case emr::SetTextAlign:
    case emr::SetArcDirection: {
        const quint32 value = in.u32();
        if (!in.ok()) {
            break;
        }
        // The modes are stored without a range check, so code that uses them has to cope with
        // values it does not know.
        if (type == emr::SetBkMode) {
            s.bkMode = int(value);
        } else if (type == emr::SetPolyFillMode) {
            s.polyFillMode = int(value);
        } else if (type == emr::SetRop2) {
            s.rop2 = int(value);
        } else if (type == emr::SetStretchBltMode) {
            s.stretchMode = int(value);
        } else if (type == emr::SetTextAlign) {
            s.textAlign = value;
        } else {
            // In GDI 2 means clockwise; any other value selects counterclockwise.
            s.arcClockwise = value == 2;
        }
        break;
    }
    case emr::SetTextColor:
    case emr::SetBkColor: {
        const quint32 value = in.u32();
        if (in.ok()) {
            (type == emr::SetTextColor ? s.textColor : s.bkColor) = colorRef(value);
        }
        break;
    }
    case emr::SetMiterLimit: {
        const quint32 raw = in.u32();
        // Some writers store a float here instead of an integer.
        float asFloat = 0;
        // Copying the bytes reinterprets them as a float without breaking the aliasing rules.
        std::memcpy(&asFloat, &raw, sizeof asFloat);
        // The size of the raw value tells the forms apart: an integer 10 stays 10, while the float
        // 10.0 has the bits 0x41200000, far above 0xFFFF.
        const qreal limit = raw > 0xFFFF ? qreal(asFloat) : qreal(raw);
        // NaN, infinity and limits outside 1 to just under 1000 keep the previous limit. This also
        // drops an integer such as 70000, which reads as a float close to 0.
        if (in.ok() && std::isfinite(limit) && limit >= 1 && limit < 1000) {
            s.miterLimit = limit;
        }
        break;
    }
    case emr::ExcludeClipRect:
    case emr::IntersectClipRect: {
        const QRectF r = rect32(in);
        if (in.ok()) {
            type == emr::IntersectClipRect ? m_dc.intersectClipRect(r) : m_dc.excludeClipRect(r);
        }
        break;
    }
    case emr::OffsetClipRgn: {
        const QPointF offset = point32(in);
        if (in.ok()) {
            m_dc.offsetClip(offset);
        }
        break;
    }
    case emr::SetMetaRgn:
        m_dc.setMetaRegion();
        break;
    default:
        break;
    }
}

} // namespace metafile
