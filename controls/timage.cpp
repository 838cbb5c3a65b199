#include "controls/timage.h"

#include <QPainter>
#include <QRegion>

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

void TImage::applyAutoSize()
{
    if (m_autoSize && hasPicture()) {
        resize(m_pictureSize);
    }
}

void TImage::drawPartial(const QImage& pixels)
{
    m_partial = &pixels;
    repaint();
    m_partial = nullptr;
}

void TImage::setPreview(const QImage& part, QRect placed)
{
    m_preview = part;
    m_previewPlace = placed;
    update(placed);
}

void TImage::setGrowing(const QImage& buffer, QRect done)
{
    const QRect added = m_growing.isNull() ? done : QRegion(done).subtracted(m_growingDone).boundingRect();
    m_growing = buffer;
    m_growingDone = done;
    update(added);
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
    const QRectF target = m_stretch ? QRectF(rect()) : QRectF(QPointF(0, 0), QSizeF(m_pictureSize));
    if (m_painter) {
        m_painter(painter, target);
        return;
    }
    if (m_pixels.isNull()) {
        // Unscaled, each part only where it is final.
        if (!m_preview.isNull()) {
            painter.drawImage(m_previewPlace.topLeft(), m_preview);
        }
        if (!m_growing.isNull()) {
            painter.drawImage(m_growingDone.topLeft(), m_growing, m_growingDone);
        }
        return;
    }
    if (target.size() != QSizeF(m_pixels.size())) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(target, m_pixels);
}
