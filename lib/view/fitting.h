#pragma once

#include <QRect>
#include <QSize>

// The view pane's arithmetic, free of any window so that it can be checked
// on its own.
namespace fitting {

// A picture of size picture fitted into a pane whose fill area is fill.
// With aspect, a wide picture takes the pane's width and its height follows,
// any other takes the pane's height; where the side that follows would
// overrun the pane, it takes the pane's length instead and the first side
// follows, so the picture fits both ways. Without aspect the picture fills
// the pane. The products are 64-bit integers, the division truncates, no
// side goes below one pixel and the result is clamped to a widget's largest
// side (32767). Empty when the picture has no area.
QSize fitPicture(QSize fill, QSize picture, bool aspect);

// Rounding up: (a + b - 1) / b.
constexpr int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// A scroll bar's maximum for a picture extent: the larger of 0 and the
// extent divided by the step, rounded up.
int scrollMaximum(int extent, int step);

// The page step of a scroll bar: its maximum divided by the step, rounded up.
int scrollPageStep(int maximum, int step);

// A window's place kept within a screen's available area: no larger than
// the area (but not below minimum), then moved the least so that it lies
// inside it.
QRect keepWithin(QRect window, QRect area, QSize minimum);

} // namespace fitting
