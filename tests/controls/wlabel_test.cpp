/*
 * Checks TWLabel's defaults, its repaint behaviour and what each style paints. The colour tests
 * give the caption, the dark edge, the light edge and the disabled text distinct palette colours,
 * render the label into an image and search the pixels, so a colour found or missing stands for a
 * part drawn or left out. The repaint test shows a counting subclass instead and drains the event
 * queue around each change. The tests need a running QApplication and do not create one
 * themselves.
 */
#include "controls/wlabel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Counts the paints that reach the label.
class CountingLabel : public TWLabel {
public:
    int paints = 0;

protected:
    // Counts first, then hands the event on, so the label paints as usual while it is watched.
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        TWLabel::paintEvent(event);
    }
};

// The label drawn alone on white.
QImage drawn(TWLabel& label)
{
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // DrawChildren alone leaves out DrawWindowBackground, so the widget's own background does not
    // cover the white fill.
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Only an exact match counts: an antialiased edge pixel blended with white is passed over.
bool hasColour(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

std::unique_ptr<TWLabel> bigLabel()
{
    auto label = std::make_unique<TWLabel>();
    QFont font = label->font();
    font.setPixelSize(40);
    font.setBold(true);
    label->setFont(font);
    label->setText("Wg");
    label->resize(120, 70);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    p.setColor(QPalette::Dark, QColor(128, 0, 128));
    p.setColor(QPalette::Light, QColor(0, 200, 0));
    // Comes after the plain WindowText call above, which sets the role for all colour groups and
    // would otherwise turn the disabled caption blue as well.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(100, 100, 100));
    label->setPalette(p);
    return label;
}

} // namespace

TEST(WLabel, ANewLabelIsTransparentAndSunken)
{
    TWLabel label;
    EXPECT_EQ(label.Style(), TWLabel::sSunken);
    EXPECT_EQ(label.ShadowOffset(), 5);
    EXPECT_FALSE(label.ShadowColor().isValid());   // the system's button shadow
    EXPECT_TRUE(label.Transparent());
}

TEST(WLabel, EachChangeRepaintsOnceAndNoChangeNotAtAll)
{
    CountingLabel label;
    label.resize(80, 30);
    label.setText("Caption");
    label.show();
    // Showing the label brings paints of its own; they are drained here so that the first count
    // starts from a settled label.
    QApplication::processEvents();
    const auto paintsAfter = [&label](const std::function<void()>& change) {
        label.paints = 0;
        change();
        QApplication::processEvents();
        return label.paints;
    };
    // These three calls pass the values a new label already has, so they must not lead to a paint.
    EXPECT_EQ(paintsAfter([&] { label.setStyle(TWLabel::sSunken); }), 0);
    EXPECT_EQ(paintsAfter([&] { label.setShadowOffset(5); }), 0);
    EXPECT_EQ(paintsAfter([&] { label.setShadowColor(QColor()); }), 0);
    EXPECT_EQ(paintsAfter([&] { label.setStyle(TWLabel::sShadow); }), 1);
    EXPECT_EQ(paintsAfter([&] { label.setShadowOffset(-3); }), 1);
    EXPECT_EQ(paintsAfter([&] { label.setShadowColor(Qt::yellow); }), 1);
    EXPECT_EQ(label.ShadowOffset(), -3);
    EXPECT_EQ(label.ShadowColor(), QColor(Qt::yellow));
}

TEST(WLabel, EachStyleDrawsItsOwnDecoration)
{
    const QColor shadowColour(255, 128, 0);
    const QColor dark(128, 0, 128);
    const QColor light(0, 200, 0);
    auto label = bigLabel();
    label->setShadowColor(shadowColour);

    label->setStyle(TWLabel::sNormal);
    QImage image = drawn(*label);
    EXPECT_TRUE(hasColour(image, Qt::blue));
    EXPECT_FALSE(hasColour(image, dark) || hasColour(image, light) || hasColour(image, shadowColour));

    label->setStyle(TWLabel::sShadow);
    image = drawn(*label);
    EXPECT_TRUE(hasColour(image, shadowColour));
    EXPECT_FALSE(hasColour(image, dark) || hasColour(image, light));
    label->setShadowOffset(0);   // the shadow lies under the caption
    EXPECT_FALSE(hasColour(drawn(*label), shadowColour));

    label->setStyle(TWLabel::sRaised);
    image = drawn(*label);
    EXPECT_TRUE(hasColour(image, dark) && hasColour(image, light));
    EXPECT_FALSE(hasColour(image, shadowColour));

    // Disabled: the caption greys, the edges keep their colours.
    label->setStyle(TWLabel::sSunken);
    label->setEnabled(false);
    image = drawn(*label);
    EXPECT_TRUE(hasColour(image, QColor(100, 100, 100)));
    EXPECT_FALSE(hasColour(image, Qt::blue));
    EXPECT_TRUE(hasColour(image, dark) && hasColour(image, light));
}

TEST(WLabel, AShadowUpAndLeftForANegativeOffset)
{
    const QColor shadowColour(255, 128, 0);
    auto label = bigLabel();
    label->setText("I");
    label->setStyle(TWLabel::sShadow);
    label->setShadowColor(shadowColour);
    // -50 moves the shadow 50 pixels up and left. The margins of 60 set below push the caption in
    // far enough for the shadow to stay inside the image.
    label->setShadowOffset(-50);
    label->resize(140, 130);
    label->setContentsMargins(60, 60, 0, 0);
    const QImage image = drawn(*label);
    // Shadow pixels lie left of and above every caption pixel (a thin "I"
    // moved further than its own size).
    int shadowRight = -1;
    int shadowBottom = -1;
    int captionLeft = image.width();
    int captionTop = image.height();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == shadowColour) {
                shadowRight = std::max(shadowRight, x);
                shadowBottom = std::max(shadowBottom, y);
            } else if (image.pixelColor(x, y) == QColor(Qt::blue)) {
                captionLeft = std::min(captionLeft, x);
                captionTop = std::min(captionTop, y);
            }
        }
    }
    // A shadow never found would leave -1, which is less than any caption position and would
    // satisfy both comparisons below.
    EXPECT_GE(shadowRight, 0);
    EXPECT_LT(shadowRight, captionLeft);
    EXPECT_LT(shadowBottom, captionTop);
}
