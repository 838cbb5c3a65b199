/*
 * Paints one picture from a painter callback, from complete pixels or, while neither is there,
 * from the parts of it decoded so far. Setting or clearing the picture drops the earlier sources,
 * and paintEvent chooses by what is set, a partial image first. The preview and growing parts show
 * only with a picture size set and null pixels, so setPicture, which also drops them, has to come
 * before them.
 */
#include "controls/timage.h"

#include <QPainter>
#include <QRegion>

#include <cmath>

TImage::TImage(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImage::setPicture(const QImage& pixels, QSize pictureSize)
{
    dropPreview();
    m_painter = nullptr;
    m_pixels = pixels;
    m_pictureSize = pictureSize;
    applyAutoSize();
    update();
}

void TImage::setPainter(std::function<void(QPainter&, const QRectF&)> painter, QSize pictureSize)
{
    dropPreview();
    m_pixels = QImage();
    m_painter = std::move(painter);
    m_pictureSize = pictureSize;
    applyAutoSize();
    update();
}

void TImage::clearPicture()
{
    dropPreview();
    m_pixels = QImage();
    m_painter = nullptr;
    m_pictureSize = QSize();
    update();
}

void TImage::setStretch(bool on)
{
    m_stretch = on;
    update();
}

void TImage::setAutoSize(bool on)
{
    m_autoSize = on;
    applyAutoSize();
}

QSize TImage::logicalSize(QSize pixels) const
{
    const qreal ratio = devicePixelRatioF();
    // Rounded up so that no pixel is cut: at ratio 1.5, 101 pixels need 67.33 units and get 68.
    return {int(std::ceil(pixels.width() / ratio)), int(std::ceil(pixels.height() / ratio))};
}

QRect TImage::toLogical(QRect pixels) const
{
    const qreal ratio = devicePixelRatioF();
    return QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio).toAlignedRect();
}

void TImage::applyAutoSize()
{
    if (m_autoSize && hasPicture()) {
        resize(logicalSize(m_pictureSize));
    }
}

void TImage::drawPartial(const QImage& pixels)
{
    // repaint paints before it returns, so the caller's image is borrowed only for this call;
    // update would paint after the pointer is cleared.
    m_partial = &pixels;
    repaint();
    m_partial = nullptr;
}

void TImage::setPreview(const QImage& part, QRect placed)
{
    m_preview = part;
    m_previewPlace = placed;
    update(toLogical(placed));
}

void TImage::setGrowing(const QImage& buffer, QRect done)
{
    // Repaints only what is new: when full-width rows 0 to 99 were final and now 0 to 149 are,
    // that is rows 100 to 149.
    const QRect added = m_growing.isNull() ? done : QRegion(done).subtracted(m_growingDone).boundingRect();
    m_growing = buffer;
    m_growingDone = done;
    update(toLogical(added));
}

void TImage::dropPreview()
{
    m_preview = QImage();
    m_previewPlace = QRect();
    m_growing = QImage();
    m_growingDone = QRect();
}

void TImage::paintEvent(QPaintEvent*)
{
    if (m_partial != nullptr) {
        QPainter painter(this);
        painter.drawImage(QRectF(rect()), *m_partial);   // fast: it is drawn again soon
        return;
    }
    if (!hasPicture()) {
        return;
    }
    QPainter painter(this);
    // On a scaled display the painter is given the device's pixels: a
    // picture at natural size, or decoded for the device's pixels, is drawn
    // one to one, not enlarged and blurred.
    const qreal ratio = devicePixelRatioF();
    const QSizeF natural = QSizeF(m_pictureSize) / ratio;
    QRectF target = m_stretch ? QRectF(rect()) : QRectF(QPointF(0, 0), natural);
    if (m_painter) {
        m_painter(painter, target);
        return;
    }
    if (m_pixels.isNull()) {
        // Unscaled, each part only where it is final.
        painter.scale(1 / ratio, 1 / ratio);
        if (!m_preview.isNull()) {
            painter.drawImage(m_previewPlace.topLeft(), m_preview);
        }
        if (!m_growing.isNull()) {
            painter.drawImage(m_growingDone.topLeft(), m_growing, m_growingDone);
        }
        return;
    }
    // Undoes the rounding of logicalSize: 101 pixels at ratio 1.5 fill a control of 68 units, or
    // 102 device pixels, so the target shrinks to 67.33 units and the pixels are not resampled.
    if (m_stretch && logicalSize(m_pixels.size()) == size()) {
        // Decoded for this control's device pixels.
        target = QRectF(QPointF(0, 0), QSizeF(m_pixels.size()) / ratio);
    }
    // QSizeF compares with a tolerance, so the division by the ratio and back does not bring on
    // smoothing.
    const QSizeF device = target.size() * ratio;
    if (device != QSizeF(m_pixels.size())) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_pixels);
        return;
    }
    painter.scale(1 / ratio, 1 / ratio);
    painter.drawImage(QPointF(target.topLeft() * ratio), m_pixels);
}
