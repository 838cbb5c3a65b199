/*
 * Exercises the settings dialog against a registry file in a temporary directory. The fixture
 * points the shared registry store at that file before a form exists and back at the default path
 * afterwards. The tests then check the layout and the fit of the captions, drive the number boxes
 * by arrows and by typing, and pass a Settings value in through setSettings() and out through
 * settings(). Each number box is an arrow control holding the position and an edit that must show
 * the same number. The pass phrase test also goes to the registry directly, to plant a value and
 * see what the button leaves of it.
 */
#include "settings/settingsstore.h"
#include "controls/captionfit.h"
#include "controls/radiogroup.h"
#include "controls/updown.h"
#include "dialogs/settingsform.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class SettingsFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The store is redirected before prepareStore runs, so that anything it writes lands in
        // the temporary file and not in the default one.
        RegistryStore::instance().useFile(dir.path() + "/Velmora.reg");
        settingsstore::prepareStore("/opt/", QDateTime::currentDateTime());
    }
    // The store is one instance for the whole process; without this, later tests would keep using
    // a file whose directory is gone.
    void TearDown() override { RegistryStore::instance().useFile(RegistryStore::defaultPath()); }

    // Members are destroyed after TearDown, so the directory is removed only once the store has
    // let go of its path.
    QTemporaryDir dir;
};

TEST_F(SettingsFormTest, LayoutAndBuiltState)
{
    TSettingsForm form;
    EXPECT_EQ(form.windowTitle(), "Program Settings");
    // As drawn, or larger where a caption needs more room in the font in use.
    EXPECT_GE(form.width(), 269);
    EXPECT_GE(form.height(), 275);
    EXPECT_EQ(form.ShowDelayEdit->text(), "1");
    EXPECT_EQ(form.ClearDelayEdit->text(), "1");
    EXPECT_EQ(form.LoopCheckBox->text(), "Continous slide show");
    EXPECT_EQ(form.StretchCheckBox->text(), "Full screen image");
    EXPECT_EQ(form.AspectCheckBox->text(), "Maintain aspect ratio");
    EXPECT_TRUE(form.AspectCheckBox->isChecked());
    EXPECT_FALSE(form.AspectCheckBox->isEnabled());
    EXPECT_EQ(form.DeleteRadioGroup->title(), "Deleted Files Action");
    EXPECT_EQ(form.DeleteRadioGroup->itemIndex(), 0);
    EXPECT_EQ(form.ForgetButton->text(), "&Unsave Pass Phrase");
    EXPECT_EQ(form.CloseButton->text(), "&Close");
    EXPECT_EQ(form.Panel1->pos(), QPoint(10, 12));
    EXPECT_EQ(form.Panel1->width(), form.width() - 20);
    EXPECT_GE(form.Panel1->height(), 228);
    // QRect::bottom() is the last row inside the panel, so the 1 leads to the first row below it
    // and the 5 is the gap. With the panel at 12 and 228 high, bottom() is 239 and the button
    // starts at 245.
    EXPECT_EQ(form.CloseButton->geometry(),
              QRect(10, form.Panel1->geometry().bottom() + 1 + 5, form.Panel1->width(), form.CloseButton->height()));
    EXPECT_GE(form.CloseButton->height(), 25);
}

// Every caption shows whole, in the font in use and in one half as large
// again, and nothing that was apart comes to overlap.
TEST_F(SettingsFormTest, NoCaptionIsCut)
{
    for (const double scale : {1.0, 1.5}) {
        TSettingsForm form;
        if (scale != 1.0) {
            for (QWidget* w : form.findChildren<QWidget*>()) {
                // Only widgets with a font of their own are scaled. The others inherit their
                // parent's, and scaling them too would enlarge them twice: 8 points would become
                // 12 and then 18.
                if (w->testAttribute(Qt::WA_SetFont)) {
                    QFont larger = w->font();
                    larger.setPointSizeF(larger.pointSizeF() * scale);
                    w->setFont(larger);
                }
            }
            // Fitting has to follow the font change, since sizes measured earlier would belong to
            // the smaller font.
            captionfit::growToFit(&form);
        }
        form.show();   // lays out the radio group's items
        const QList<QWidget*> captioned{form.ShowDelayEdit, form.ClearDelayEdit, form.LoopCheckBox,
                                        form.StretchCheckBox, form.AspectCheckBox, form.DeleteRadioGroup,
                                        form.DeleteRadioGroup->item(0), form.DeleteRadioGroup->item(1),
                                        form.ForgetButton, form.CloseButton};
        QList<QWidget*> all = captioned;
        // The labels are collected by type, so a label added to the panel later is checked without
        // being listed here.
        for (QLabel* label : form.Panel1->findChildren<QLabel*>()) {
            all.append(label);
        }
        for (QWidget* w : all) {
            const QString what = QStringLiteral("%1 %2 at %3").arg(w->metaObject()->className(), w->objectName()).arg(scale);
            // A line edit's sizeHint() asks for room for many characters, far more than a box for
            // two digits needs, so its minimum hint is the measure here.
            const QSize needs = qobject_cast<QLineEdit*>(w) ? w->minimumSizeHint() : w->sizeHint();
            EXPECT_GE(w->width(), needs.width()) << what.toStdString();
            EXPECT_GE(w->height(), needs.height()) << what.toStdString();
            EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << what.toStdString();
        }
        // The panel keeps its right margin beside the group and the button.
        for (QWidget* w : {static_cast<QWidget*>(form.DeleteRadioGroup), static_cast<QWidget*>(form.ForgetButton)}) {
            EXPECT_EQ(form.Panel1->width() - (w->geometry().right() + 1), 13) << w->metaObject()->className() << " at " << scale;
        }
        // Siblings in the panel and on the form stay apart.
        for (QWidget* parent : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Panel1)}) {
            QList<QWidget*> siblings;
            // Only direct children are compared, because a nested widget naturally overlaps the
            // one it lies in. Windows are left out since their geometry is in screen coordinates.
            for (QObject* o : parent->children()) {
                if (auto* w = qobject_cast<QWidget*>(o); w != nullptr && !w->isWindow()) {
                    siblings.append(w);
                }
            }
            for (qsizetype i = 0; i < siblings.size(); ++i) {
                // Starting at i + 1 compares each pair once and no widget with itself.
                for (qsizetype j = i + 1; j < siblings.size(); ++j) {
                    EXPECT_FALSE(siblings[i]->geometry().intersects(siblings[j]->geometry()))
                        << siblings[i]->metaObject()->className() << " and " << siblings[j]->metaObject()->className()
                        << " at " << scale;
                }
            }
        }
    }
}

TEST_F(SettingsFormTest, ArrowsStopAtTheRangeEnds)
{
    TSettingsForm form;
    struct Case {
        const char* name;
        TUpDown* arrows;
        QLineEdit* edit;
        int from;
        bool up;
        int expected;
    };
    // The slide delay runs from 1 to 30 and the clear delay from 1 to 15. At an end the arrow must
    // stay put and not wrap round: 30 up gives 30, and 1 down gives 1. The inner steps, 7 to 8 and
    // 15 to 14, show that the arrows do move.
    const Case cases[] = {
        {"slide delay", form.UpDown1, form.ShowDelayEdit, 30, true, 30},
        {"slide delay", form.UpDown1, form.ShowDelayEdit, 1, false, 1},
        {"slide delay", form.UpDown1, form.ShowDelayEdit, 7, true, 8},
        {"clear delay", form.UpDown2, form.ClearDelayEdit, 15, true, 15},
        {"clear delay", form.UpDown2, form.ClearDelayEdit, 15, false, 14},
        {"clear delay", form.UpDown2, form.ClearDelayEdit, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.from) + (c.up ? " up" : " down"));
        c.arrows->setPosition(c.from);
        (c.up ? c.arrows->upButton() : c.arrows->downButton())->click();
        EXPECT_EQ(c.arrows->position(), c.expected);
        EXPECT_EQ(c.edit->text(), QString::number(c.expected));
    }
}

TEST_F(SettingsFormTest, TypedTextCountsOnlyWhenAWholeNumberInRange)
{
    TSettingsForm form;
    form.UpDown1->setPosition(3);
    struct Case {
        const char* typed;
        int expected;
    };
    // 45 lies above the range and 0 below it, and the next three are not whole numbers, so the
    // position stays 3 and the edit is set back to "3". " 7 " counts in spite of its blanks and is
    // rewritten as "7".
    for (const Case& c : {Case{"45", 3}, Case{"0", 3}, Case{"abc", 3}, Case{"2.5", 3}, Case{"", 3}, Case{"12", 12},
                          Case{" 7 ", 7}}) {
        form.UpDown1->setPosition(3);
        form.ShowDelayEdit->setText(c.typed);
        // setText() does not emit editingFinished, so the test emits it in place of a user leaving
        // the box.
        emit form.ShowDelayEdit->editingFinished();
        EXPECT_EQ(form.UpDown1->position(), c.expected) << c.typed;
        EXPECT_EQ(form.ShowDelayEdit->text(), QString::number(c.expected));
    }
}

TEST_F(SettingsFormTest, AspectIsEnabledExactlyWhenStretchIsChecked)
{
    TSettingsForm form;
    form.StretchCheckBox->setChecked(true);
    EXPECT_TRUE(form.AspectCheckBox->isEnabled());
    // The mark is cleared while the box is still enabled, so that a form which set it again on
    // disabling would be caught.
    form.AspectCheckBox->setChecked(false);
    form.StretchCheckBox->setChecked(false);
    EXPECT_FALSE(form.AspectCheckBox->isEnabled());
    EXPECT_FALSE(form.AspectCheckBox->isChecked()) << "its check mark stays as it was";
}

// The dialog edits a copy: what it hands back is what it was given, with the
// six values its controls hold.
TEST_F(SettingsFormTest, EditsACopyOfTheSettingsAndHandsItBack)
{
    Settings given = Settings::firstRun("/pictures/");
    // 500 and -4 lie outside the ranges of their controls, and Left has no control at all, so this
    // one value tests both the limiting and the passing through.
    given.SlideDelay = 500;
    given.InactiveDelay = -4;
    given.DeleteMode = 1;
    given.Loop = true;
    given.Stretch = true;
    given.Aspect = false;
    given.Left = 77;
    TSettingsForm form;
    form.setSettings(given);
    EXPECT_EQ(form.UpDown1->position(), 30) << "brought into the control's range";
    EXPECT_EQ(form.UpDown2->position(), 1);
    EXPECT_EQ(form.DeleteRadioGroup->itemIndex(), 1);
    EXPECT_TRUE(form.LoopCheckBox->isChecked());
    EXPECT_TRUE(form.StretchCheckBox->isChecked());
    EXPECT_TRUE(form.AspectCheckBox->isEnabled());
    EXPECT_FALSE(form.AspectCheckBox->isChecked());

    form.UpDown1->setPosition(5);
    form.StretchCheckBox->setChecked(false);
    Settings expected = given;
    expected.SlideDelay = 5;
    // The clear delay was never touched after setSettings, yet it comes back as 1 and not as -4:
    // the limited position is what the form returns.
    expected.InactiveDelay = 1;
    expected.Stretch = false;
    EXPECT_EQ(form.settings(), expected) << "the values the dialog does not show come back as given";

    // Given again with fitting off, the aspect box is disabled as built.
    form.setSettings(Settings::firstRun("/"));
    EXPECT_FALSE(form.AspectCheckBox->isEnabled());
    EXPECT_TRUE(form.AspectCheckBox->isChecked());
    // The second setSettings must replace the whole copy, including values without a control, or
    // remnants of the first would spoil this comparison.
    EXPECT_EQ(form.settings(), Settings::firstRun("/"));
}

TEST_F(SettingsFormTest, UnsavePassPhraseEmptiesTheStoredValue)
{
    {
        Registry reg;
        reg.openKey(settingsstore::kOptionsKey, false);
        reg.writeString("PassPhrase", "0011223344556677889900");
    }
    TSettingsForm form;
    // click() does nothing on a disabled button, so the test enables it by hand whatever state the
    // form gave it. The same holds for the second click below.
    form.ForgetButton->setEnabled(true);
    form.ForgetButton->click();
    EXPECT_FALSE(form.ForgetButton->isEnabled());
    Registry reg;
    reg.openKey(settingsstore::kOptionsKey, false);
    EXPECT_EQ(reg.readString("PassPhrase"), "");

    // With the key deleted there is nothing to empty. A successful click disables the button, as
    // checked above, so a button that stays enabled shows that this click did not take that path.
    Registry().deleteKey(settingsstore::kOptionsKey);
    form.ForgetButton->setEnabled(true);
    form.ForgetButton->click();
    EXPECT_TRUE(form.ForgetButton->isEnabled()) << "without the key nothing happens";
}

} // namespace
