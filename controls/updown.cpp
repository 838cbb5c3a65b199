/*
 * Keeps one number in step between a line edit and two stacked arrow buttons. A click runs step,
 * which first takes up what was typed through position and hands the moved value to setPosition,
 * which clamps it, rewrites the edit and signals a change. Finishing an edit takes up a valid
 * number, or puts the last accepted one back.
 */
#include "controls/updown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TUpDown::TUpDown(QLineEdit* associate, int min, int max, QWidget* parent)
    : QWidget(parent)
    , m_edit(associate)
    , m_min(min)
    , m_max(max)
    , m_position(min)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        position();
        showPosition();
    });
    showPosition();
}

int TUpDown::position() const
{
    bool ok = false;
    const int typed = m_edit->text().trimmed().toInt(&ok);
    if (ok && typed >= m_min && typed <= m_max) {
        m_position = typed;
    }
    return m_position;
}

void TUpDown::setPosition(int value)
{
    const int clamped = std::clamp(value, m_min, m_max);
    const bool changed = clamped != m_position;
    m_position = clamped;
    showPosition();
    if (changed) {
        emit positionChanged(m_position);
    }
}

void TUpDown::step(int delta)
{
    // Counting from position() rather than m_position lets unconfirmed typing count: with 3
    // stored, 7 typed and a range of 0 to 10, an up click gives 8.
    setPosition(position() + delta);   // no wrap-around at either end
}

void TUpDown::showPosition() const
{
    m_edit->setText(QString::number(m_position));
}
