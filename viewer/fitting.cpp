#include "viewer/fitting.h"

#include <algorithm>
#include <cstdint>

namespace fitting {

QSize fitPicture(QSize fill, QSize picture, bool aspect)
{
    if (picture.width() <= 0 || picture.height() <= 0) {
        return {};
    }
    // A side that truncates to nothing would leave a valid picture unshown:
    // every side keeps at least one pixel.
    const auto side = [](std::int64_t length) { return int(std::clamp<std::int64_t>(length, 1, 32767)); };
    if (!aspect) {
        return {side(fill.width()), side(fill.height())};
    }
    const int pw = picture.width();
    const int ph = picture.height();
    // The products are taken in 64 bits: a wide pane times a tall picture
    // overflows 32 bits, and the result is clamped back into a widget size.
    if (ph < pw) {
        return {side(fill.width()), side(std::int64_t(fill.width()) * ph / pw)};
    }
    return {side(std::int64_t(fill.height()) * pw / ph), side(fill.height())};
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
