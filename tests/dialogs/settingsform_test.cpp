#include "settings/settingsstore.h"
#include "controls/radiogroup.h"
#include "controls/updown.h"
#include "dialogs/settingsform.h"

#include <QCheckBox>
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
        RegistryStore::instance().useFile(dir.path() + "/Velmora.reg");
        settingsstore::prepareStore("/opt/", QDateTime::currentDateTime());
    }
    void TearDown() override { RegistryStore::instance().useFile(RegistryStore::defaultPath()); }

    QTemporaryDir dir;
};

TEST_F(SettingsFormTest, LayoutAndBuiltState)
{
    TSettingsForm form;
    EXPECT_EQ(form.windowTitle(), "Program Settings");
    EXPECT_EQ(form.size(), QSize(269, 275));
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
    EXPECT_EQ(form.Panel1->geometry(), QRect(10, 12, 249, 228));
    EXPECT_EQ(form.CloseButton->geometry(), QRect(10, 245, 249, 25));
}

TEST_F(SettingsFormTest, ArrowsStopAtTheRangeEnds)
{
    TSettingsForm form;
    form.UpDown1->setPosition(30);
    form.UpDown1->upButton()->click();
    EXPECT_EQ(form.UpDown1->position(), 30);
    form.UpDown1->setPosition(1);
    form.UpDown1->downButton()->click();
    EXPECT_EQ(form.UpDown1->position(), 1);
    form.UpDown2->setPosition(15);
    form.UpDown2->upButton()->click();
    EXPECT_EQ(form.UpDown2->position(), 15);
    form.UpDown2->downButton()->click();
    EXPECT_EQ(form.UpDown2->position(), 14);
    EXPECT_EQ(form.ClearDelayEdit->text(), "14");
}

TEST_F(SettingsFormTest, TypedTextCountsOnlyWhenAWholeNumberInRange)
{
    TSettingsForm form;
    form.UpDown1->setPosition(3);
    struct Case {
        const char* typed;
        int expected;
    };
    for (const Case& c : {Case{"45", 3}, Case{"0", 3}, Case{"abc", 3}, Case{"2.5", 3}, Case{"", 3}, Case{"12", 12},
                          Case{" 7 ", 7}}) {
        form.UpDown1->setPosition(3);
        form.ShowDelayEdit->setText(c.typed);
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
    expected.InactiveDelay = 1;
    expected.Stretch = false;
    EXPECT_EQ(form.settings(), expected) << "the values the dialog does not show come back as given";

    // Given again with fitting off, the aspect box is disabled as built.
    form.setSettings(Settings::firstRun("/"));
    EXPECT_FALSE(form.AspectCheckBox->isEnabled());
    EXPECT_TRUE(form.AspectCheckBox->isChecked());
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
    form.ForgetButton->setEnabled(true);
    form.ForgetButton->click();
    EXPECT_FALSE(form.ForgetButton->isEnabled());
    Registry reg;
    reg.openKey(settingsstore::kOptionsKey, false);
    EXPECT_EQ(reg.readString("PassPhrase"), "");

    Registry().deleteKey(settingsstore::kOptionsKey);
    form.ForgetButton->setEnabled(true);
    form.ForgetButton->click();
    EXPECT_TRUE(form.ForgetButton->isEnabled()) << "without the key nothing happens";
}

} // namespace
