#include "controls/captionfit.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include <algorithm>
#include <vector>

namespace captionfit {

namespace {

bool isCaptioned(const QWidget* w)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        return !button->text().isEmpty();
    }
    return qobject_cast<const QLabel*>(w) != nullptr || qobject_cast<const QGroupBox*>(w) != nullptr
        || qobject_cast<const QLineEdit*>(w) != nullptr;
}

// A plain panel whose children sit at fixed places.
bool isFixedContainer(const QWidget* w)
{
    const QMetaObject* kind = w->metaObject();
    return (kind == &QFrame::staticMetaObject || kind == &QWidget::staticMetaObject) && w->layout() == nullptr;
}

QSize captionNeeds(const QWidget* w)
{
    // An edit needs room for a few characters of its font.
    if (qobject_cast<const QLineEdit*>(w) != nullptr) {
        return w->minimumSizeHint();
    }
    return w->sizeHint().expandedTo(w->minimumSizeHint());
}

struct Child {
    QWidget* widget;
    QRect was;
    QSize size;
    int dx = 0;
    int dy = 0;
};

bool rowsOverlap(const QRect& a, const QRect& b)
{
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

bool columnsOverlap(const QRect& a, const QRect& b)
{
    return a.left() <= b.right() && b.left() <= a.right();
}

// Grows the children of a fixed container; returns the size it needs.
QSize fitContainer(QWidget* container)
{
    std::vector<Child> children;
    for (QObject* object : container->children()) {
        auto* w = qobject_cast<QWidget*>(object);
        if (w == nullptr || w->isWindow()) {
            continue;
        }
        children.push_back({w, w->geometry(), w->size()});
    }
    for (Child& c : children) {
        if (isFixedContainer(c.widget)) {
            c.size = c.size.expandedTo(fitContainer(c.widget));
        } else if (isCaptioned(c.widget)) {
            c.size = c.size.expandedTo(captionNeeds(c.widget));
        }
    }
    // What lies wholly below a control moves down by as much as the control
    // grew, and so on down the chain; the same for what lies to its right.
    std::vector<Child*> byTop;
    for (Child& c : children) {
        byTop.push_back(&c);
    }
    std::sort(byTop.begin(), byTop.end(), [](const Child* a, const Child* b) { return a->was.top() < b->was.top(); });
    for (Child* c : byTop) {
        for (const Child* above : byTop) {
            if (above != c && above->was.bottom() < c->was.top() && columnsOverlap(above->was, c->was)) {
                c->dy = std::max(c->dy, above->dy + above->size.height() - above->was.height());
            }
        }
    }
    std::vector<Child*> byLeft = byTop;
    std::sort(byLeft.begin(), byLeft.end(), [](const Child* a, const Child* b) { return a->was.left() < b->was.left(); });
    for (Child* c : byLeft) {
        for (const Child* before : byLeft) {
            if (before != c && before->was.right() < c->was.left() && rowsOverlap(before->was, c->was)) {
                c->dx = std::max(c->dx, before->dx + before->size.width() - before->was.width());
            }
        }
    }
    // The container keeps its right and bottom margins around what grew,
    // as the controls drawn inside it leave them (a label sized to its text
    // may already reach beyond).
    const QRect inside = container->contentsRect();
    int rightMargin = inside.width();
    int bottomMargin = inside.height();
    for (const Child& c : children) {
        if (c.was.right() < container->width()) {
            rightMargin = std::min(rightMargin, container->width() - (c.was.right() + 1));
        }
        if (c.was.bottom() < container->height()) {
            bottomMargin = std::min(bottomMargin, container->height() - (c.was.bottom() + 1));
        }
    }
    rightMargin = std::max(rightMargin, 0);
    bottomMargin = std::max(bottomMargin, 0);
    QSize needed = container->size();
    for (const Child& c : children) {
        needed.setWidth(std::max(needed.width(), c.was.left() + c.dx + c.size.width() + rightMargin));
        needed.setHeight(std::max(needed.height(), c.was.top() + c.dy + c.size.height() + bottomMargin));
    }
    for (Child& c : children) {
        if (c.was.right() + 1 + rightMargin == container->width()) {
            c.size.setWidth(std::max(c.size.width(), needed.width() - rightMargin - (c.was.left() + c.dx)));
        }
        const QRect now(c.was.topLeft() + QPoint(c.dx, c.dy), c.size);
        if (now != c.was) {
            c.widget->setGeometry(now);
        }
    }
    return needed;
}

} // namespace

void growToFit(QWidget* form)
{
    const bool fixed = form->minimumSize() == form->maximumSize();
    const QSize size = fitContainer(form);
    if (size == form->size()) {
        return;
    }
    if (fixed) {
        form->setFixedSize(size);
    } else {
        form->resize(size);
    }
}

} // namespace captionfit
