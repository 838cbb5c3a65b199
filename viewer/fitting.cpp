#include "viewer/fitting.h"

#include <algorithm>
#include <cstdint>

namespace fitting {

QSize fitPicture(QSize fill, QSize picture, bool aspect)
{
    if (picture.width() <= 0 || picture.height() <= 0) {
        return {};
    }
    if (!aspect) {
        return fill;
    }
    const int pw = picture.width();
    const int ph = picture.height();
    // The products are taken in 64 bits: a wide pane times a tall picture
    // overflows 32 bits, and the result is clamped back into a widget size.
    if (ph < pw) {
        const std::int64_t h = std::int64_t(fill.width()) * ph / pw;
        return {fill.width(), int(std::min<std::int64_t>(h, 32767))};
    }
    const std::int64_t w = std::int64_t(fill.height()) * pw / ph;
    return {int(std::min<std::int64_t>(w, 32767)), fill.height()};
}

int scrollMaximum(int extent, int step)
{
    return std::max(0, ceilDiv(extent, step));
}

int scrollPageStep(int maximum, int step)
{
    return ceilDiv(maximum, step);
}

} // namespace fitting
