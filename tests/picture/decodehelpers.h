/*
 * Compares colours for tests that cannot expect exact pixels: one pair of pixels against a
 * tolerance, or two whole pictures by their average difference. Alpha plays no part in either.
 */
#pragma once

#include "platform/picture/picturedecoder.h"

#include <QImage>

#include <cstdlib>
#include <vector>

// Small helpers shared by the picture tests.
namespace picturetest {

inline bool near(QRgb a, QRgb b, int tolerance = 48)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Mean absolute difference per channel of two pictures of one size.
inline double meanDifference(const QImage& first, const QImage& second)
{
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size()) {
        // Far above any real mean, which is at most 255, so pictures of unlike size fail a
        // less-than check.
        return 1e9;
    }
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            sum += std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x]))
                 + std::abs(qBlue(pa[x]) - qBlue(pb[x]));
        }
    }
    // A 2 x 1 picture off by 6 in one channel of one pixel gives 6 / (3 * 2 * 1) = 1.0.
    return sum / (3.0 * a.width() * a.height());
}

struct Report {
    // soFarBits is a bare address and keeps no pixels alive.
    QSize soFarSize;
    const uchar* soFarBits = nullptr;
    DecodeProgress progress;
};

} // namespace picturetest
