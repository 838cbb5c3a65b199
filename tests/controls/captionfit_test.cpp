#include "controls/captionfit.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A panel drawn at fixed places: a caption with a neighbour to its right, a
// check box under it, and a button reaching the panel's right margin.
struct Drawn {
    QWidget form;
    QFrame* panel = new QFrame(&form);
    QLabel* caption = new QLabel("Caption", panel);
    QLabel* neighbour = new QLabel("N", panel);
    QCheckBox* box = new QCheckBox("Box", panel);
    QPushButton* button = new QPushButton("Button", &form);

    Drawn()
    {
        form.setFixedSize(220, 150);
        panel->setGeometry(10, 10, 200, 100);
        caption->setGeometry(10, 10, 100, 20);
        neighbour->setGeometry(120, 10, 30, 20);
        box->setGeometry(10, 40, 100, 20);
        button->setGeometry(10, 115, 200, 30);
    }
};

TEST(CaptionFit, WhatFitsStaysWhereItWasDrawn)
{
    Drawn d;
    captionfit::growToFit(&d.form);
    EXPECT_EQ(d.form.size(), QSize(220, 150));
    EXPECT_EQ(d.caption->geometry(), QRect(10, 10, 100, 20));
    EXPECT_EQ(d.neighbour->geometry(), QRect(120, 10, 30, 20));
    EXPECT_EQ(d.box->geometry(), QRect(10, 40, 100, 20));
    EXPECT_EQ(d.button->geometry(), QRect(10, 115, 200, 30));
}

TEST(CaptionFit, ALongerCaptionGrowsAndPushesItsNeighboursAndContainers)
{
    Drawn d;
    QFont large = d.caption->font();
    large.setPointSizeF(large.pointSizeF() * 3);
    d.caption->setFont(large);
    d.caption->setText("A caption far too long for its place");
    const QSize needs = d.caption->sizeHint();
    ASSERT_GT(needs.width(), 100);
    ASSERT_GT(needs.height(), 20);
    captionfit::growToFit(&d.form);

    EXPECT_EQ(d.caption->geometry(), QRect(QPoint(10, 10), needs));
    const int grewX = needs.width() - 100;
    const int grewY = needs.height() - 20;
    EXPECT_EQ(d.neighbour->geometry(), QRect(120 + grewX, 10, 30, 20)) << "pushed right, not down";
    EXPECT_EQ(d.box->geometry(), QRect(10, 40 + grewY, 100, 20)) << "pushed down, not right";
    // The panel keeps its right margin (200 - 150 = 50) and bottom margin
    // (100 - 60 = 40); the form keeps its own around the panel and button.
    EXPECT_EQ(d.panel->geometry(), QRect(10, 10, 200 + grewX, 100 + grewY));
    EXPECT_EQ(d.button->geometry(), QRect(10, d.panel->geometry().bottom() + 1 + 5, d.panel->width(), 30))
        << "below the panel, and as wide as the panel as drawn";
    EXPECT_EQ(d.form.size(), QSize(d.panel->width() + 20, d.button->geometry().bottom() + 1 + 5));
    EXPECT_EQ(d.form.minimumSize(), d.form.maximumSize()) << "a fixed form stays fixed";
}

} // namespace
