#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// Up and down arrows bound to a number edit. The position stays within its
// range: text typed into the edit counts only when it is a whole number in
// the range, otherwise the last accepted position stays in force.
class TUpDown : public QWidget {
    Q_OBJECT

public:
    TUpDown(QLineEdit* associate, int min, int max, QWidget* parent = nullptr);

    // Reads the edit's text as the platform's up-down control does: a valid
    // number becomes the position, anything else leaves the position as it was.
    int position() const;
    void setPosition(int value);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void positionChanged(int value);

private:
    void step(int delta);
    void showPosition() const;

    QLineEdit* m_edit;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_min;
    int m_max;
    mutable int m_position;
};
