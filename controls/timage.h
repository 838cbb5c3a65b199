#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

// The picture control of the view pane. It holds the decoded pixels and the
// picture's own size; the pixels may be fewer than the picture's size when
// the picture was decoded for a smaller display. With AutoSize the control
// takes the picture's size; with Stretch the picture fills the control.
class TImage : public QWidget {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);

    void setPicture(const QImage& pixels, QSize pictureSize);
    void clearPicture();
    bool hasPicture() const { return !m_pictureSize.isEmpty(); }
    QSize pictureSize() const { return m_pictureSize; }
    const QImage& pixels() const { return m_pixels; }

    // Draws the picture itself, for pictures that can be drawn at any size
    // (metafiles); replaces the pixels while set.
    void setPainter(std::function<void(QPainter&, const QRectF&)> painter, QSize pictureSize);

    // The control's size for a picture of so many pixels: one picture
    // pixel is one device pixel, on a scaled display too.
    QSize logicalSize(QSize pixels) const;

    bool Stretch() const { return m_stretch; }
    void setStretch(bool on);
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    // Draws pixels that a decoder is still filling, scaled to the control,
    // at once; they are not kept.
    void drawPartial(const QImage& pixels);

    // While a picture shown at its natural size still decodes: a part of it
    // decoded first (placed in the picture's coordinates), and the buffer
    // the whole decode fills with the part of it that is final. Both go
    // when the picture's own pixels arrive.
    void setPreview(const QImage& part, QRect placed);
    void setGrowing(const QImage& buffer, QRect done);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyAutoSize();
    void dropPreview();
    // A rectangle of the picture's pixels in the control's coordinates.
    QRect toLogical(QRect pixels) const;

    QImage m_pixels;
    const QImage* m_partial = nullptr;
    QImage m_preview;
    QRect m_previewPlace;
    QImage m_growing;
    QRect m_growingDone;
    QSize m_pictureSize;
    std::function<void(QPainter&, const QRectF&)> m_painter;
    bool m_stretch = false;
    bool m_autoSize = true;
};
