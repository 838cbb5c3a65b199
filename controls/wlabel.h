#pragma once

#include <QColor>
#include <QLabel>

#include <cstdint>

// A label whose caption can be drawn with a drop shadow, raised (embossed)
// or sunken (engraved), in the system's 3-D colours. A new label is
// transparent and sunken.
class TWLabel : public QLabel {
    Q_OBJECT

public:
    enum TStyle : std::uint8_t { sNormal, sShadow, sRaised, sSunken };

    explicit TWLabel(QWidget* parent = nullptr);

    TStyle Style() const { return m_style; }
    void setStyle(TStyle style);
    int ShadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(int offset);
    // An invalid colour stands for the system's button-shadow colour.
    QColor ShadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& color);

    bool Transparent() const { return m_transparent; }
    void setTransparent(bool on);
    bool ShowAccelChar() const { return m_showAccelChar; }
    void setShowAccelChar(bool on);

    // Captions are drawn up to this many characters.
    static constexpr int kMaxCaption = 255;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The one way the three decoration values change: nothing happens when
    // all three stay as they are, else one repaint.
    void SetStyleValues(TStyle style, int offset, const QColor& color);

    TStyle m_style = sSunken;
    int m_shadowOffset = 5;
    QColor m_shadowColor;   // invalid: the system's button-shadow colour
    bool m_transparent = true;
    bool m_showAccelChar = true;
};
