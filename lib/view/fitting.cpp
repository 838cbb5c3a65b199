#include "lib/view/fitting.h"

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
    const std::int64_t fw = fill.width();
    const std::int64_t fh = fill.height();
    // The picture's orientation picks the side that takes the pane's length.
    // Should the other side then overrun the pane (a picture a little wider
    // than tall in a wider pane), the overrunning side takes the pane's
    // length instead: a fitted picture is always seen whole. The products are
    // taken in 64 bits: a wide pane times a tall picture overflows 32 bits.
    if (ph < pw) {
        const std::int64_t height = fw * ph / pw;
        if (height <= fh) {
            return {side(fw), side(height)};
        }
        return {side(fh * pw / ph), side(fh)};
    }
    const std::int64_t width = fh * pw / ph;
    if (width <= fw) {
        return {side(width), side(fh)};
    }
    return {side(fw), side(fw * ph / pw)};
}

int scrollMaximum(int extent, int step)
{
    return std::max(0, ceilDiv(extent, step));
}

int scrollPageStep(int maximum, int step)
{
    return ceilDiv(maximum, step);
}

QRect keepWithin(QRect window, QRect area, QSize minimum)
{
    const QSize size = window.size().boundedTo(area.size()).expandedTo(minimum);
    const auto place = [](int at, int length, int start, int room) {
        return length >= room ? start : std::clamp(at, start, start + room - length);
    };
    return {place(window.x(), size.width(), area.x(), area.width()),
            place(window.y(), size.height(), area.y(), area.height()), size.width(), size.height()};
}

} // namespace fitting
