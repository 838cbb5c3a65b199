/*
 * Maps sizes and pixels from the stored frame to the upright one, and picks the reduced scale for
 * a display size. Orientations pass through normalised first, so a value outside 1..8 acts as
 * upright.
 */
#include "platform/picture/jpeggeometry.h"

namespace exif {

int normalised(int orientation)
{
    return orientation >= kUpright && orientation <= kRotated270 ? orientation : kUpright;
}

bool swapsAxes(int orientation)
{
    // Values 5 to 8 are the ones that exchange width and height.
    return normalised(orientation) >= kTransposed;
}

} // namespace exif

QSize orientedSize(QSize stored, int orientation)
{
    return exif::swapsAxes(orientation) ? stored.transposed() : stored;
}

QPoint orientedPoint(QPoint stored, QSize storedSize, int orientation)
{
    const int x = stored.x();
    const int y = stored.y();
    const int lastX = storedSize.width() - 1;
    const int lastY = storedSize.height() - 1;
    // For kRotated90, a stored 4x3 picture's (0, 0) lands at (2, 0), the top right of the 3x4
    // result.
    switch (exif::normalised(orientation)) {
    case exif::kMirrored:
        return {lastX - x, y};
    case exif::kRotated180:
        return {lastX - x, lastY - y};
    case exif::kFlipped:
        return {x, lastY - y};
    case exif::kTransposed:
        return {y, x};
    case exif::kRotated90:
        return {lastY - y, x};
    case exif::kTransversed:
        return {lastY - y, lastX - x};
    case exif::kRotated270:
        return {y, lastX - x};
    default:
        return stored;
    }
}

int jpegScaledLength(int length, int eighths)
{
    // Widened to 64 bits before multiplying; 7 rounds up, so 1001 at 1/8 gives 126.
    return static_cast<int>((static_cast<qint64>(length) * eighths + 7) / 8);
}

int jpegScaleEighths(QSize picture, QSize display)
{
    if (display.isEmpty()) {
        return 8;
    }
    for (int n = 1; n < 8; ++n) {
        if (jpegScaledLength(picture.width(), n) >= display.width()
            && jpegScaledLength(picture.height(), n) >= display.height()) {
            return n;
        }
    }
    return 8;
}
