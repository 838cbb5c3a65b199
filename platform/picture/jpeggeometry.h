#pragma once

#include <QPoint>
#include <QSize>

// Geometry of JPEG decoding: the EXIF orientation and the reduced scale.

// EXIF orientation 1..8: how the stored picture must be turned to stand
// upright. Anything else counts as 1.
namespace exif {
constexpr int kUpright = 1;
constexpr int kMirrored = 2;
constexpr int kRotated180 = 3;
constexpr int kFlipped = 4;
constexpr int kTransposed = 5;
constexpr int kRotated90 = 6; // turn 90 degrees clockwise to show
constexpr int kTransversed = 7;
constexpr int kRotated270 = 8; // turn 90 degrees anticlockwise to show

int normalised(int orientation);
bool swapsAxes(int orientation);
} // namespace exif

// The size shown for a stored size under an orientation.
QSize orientedSize(QSize stored, int orientation);

// Where the stored pixel (x, y) of a picture of the stored size lands in the
// oriented picture.
QPoint orientedPoint(QPoint stored, QSize storedSize, int orientation);

// The smallest libjpeg scale n/8 (n = 1..8) whose output, rounded up the way
// libjpeg rounds it, is at least the display size in both directions; 8 when
// the display is as large as the picture or larger, or empty. Both sizes are
// in the stored (unoriented) frame.
int jpegScaleEighths(QSize picture, QSize display);

// libjpeg's output length of one dimension at scale n/8.
int jpegScaledLength(int length, int eighths);
