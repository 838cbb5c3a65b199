/*
 * Paints a label's caption in one to three text passes: first the decoration the style asks for,
 * then the caption over it. The setters of the three decoration values meet in SetStyleValues. A
 * setter stores a changed value and requests a repaint, and paintEvent works out colours and flags
 * afresh from the stored state.
 */
#include "controls/wlabel.h"

#include <QPainter>

TWLabel::TWLabel(QWidget* parent) : QLabel(parent)
{
    setAutoFillBackground(false);
}

void TWLabel::SetStyleValues(TStyle style, int offset, const QColor& color)
{
    if (style == m_style && offset == m_shadowOffset && color == m_shadowColor) {
        return;
    }
    m_style = style;
    m_shadowOffset = offset;
    m_shadowColor = color;
    update();
}

void TWLabel::setStyle(TStyle style)
{
    SetStyleValues(style, m_shadowOffset, m_shadowColor);
}

void TWLabel::setShadowOffset(int offset)
{
    SetStyleValues(m_style, offset, m_shadowColor);
}

void TWLabel::setShadowColor(const QColor& color)
{
    SetStyleValues(m_style, m_shadowOffset, color);
}

void TWLabel::setTransparent(bool on)
{
    if (on != m_transparent) {
        m_transparent = on;
        update();
    }
}

void TWLabel::setShowAccelChar(bool on)
{
    if (on != m_showAccelChar) {
        m_showAccelChar = on;
        update();
    }
}

void TWLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = contentsRect();
    // A transparent label lets its parent show through.
    if (!m_transparent) {
        // rect() takes in the margins that contentsRect() leaves out, so the whole widget is
        // covered.
        painter.fillRect(rect(), palette().color(backgroundRole()));
    }
    // Text starts at the top whatever vertical alignment is set. Only the horizontal part is taken
    // over, and one that is neither right nor centred, such as justified, is drawn from the left.
    int flags = Qt::AlignTop | Qt::TextExpandTabs;
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignRight) {
        flags |= Qt::AlignRight;
    } else if (horizontal & Qt::AlignHCenter) {
        flags |= Qt::AlignHCenter;
    } else {
        flags |= Qt::AlignLeft;
    }
    if (wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    // Without this flag an ampersand is drawn as it stands instead of underlining the character
    // after it.
    flags |= m_showAccelChar ? Qt::TextShowMnemonic : 0;
    // Each pass draws the caption once, offset, in one colour.
    painter.setBrush(Qt::NoBrush);
    painter.setFont(font());
    const QString caption = text().left(kMaxCaption);
    const auto pass = [&](int dx, int dy, const QColor& color) {
        painter.setPen(color);
        painter.drawText(client.translated(dx, dy), flags, caption);
    };
    const QColor shadow = palette().color(QPalette::Active, QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Active, QPalette::Light);
    // The decoration: a light and a dark copy on either side, or a shadow.
    switch (m_style) {
    // A light copy up and left with a dark one down and right looks lit from the top left; sunken
    // swaps the two colours.
    case sRaised:
        pass(1, 1, shadow);
        pass(-1, -1, highlight);
        break;
    case sSunken:
        pass(1, 1, highlight);
        pass(-1, -1, shadow);
        break;
    case sShadow:
        pass(m_shadowOffset, m_shadowOffset, m_shadowColor.isValid() ? m_shadowColor : shadow);
        break;
    case sNormal:
        break;
    }
    // The caption itself, on top.
    pass(0, 0, isEnabled() ? palette().color(QPalette::Active, foregroundRole())
                           : palette().color(QPalette::Disabled, QPalette::WindowText));
}
