/*
 * Drives the window's settings command from start to end: a test sets the window's state, installs
 * a callback that acts on the dialog, runs the command, then checks settings, timers, picture and
 * pass phrase. The callback must be installed before SettingsButtonClick, which runs it while the
 * dialog is open. One group of cases also checks what remains in the registry.
 */
#include "viewerfixture.h"

#include "controls/radiogroup.h"
#include "controls/timage.h"
#include "controls/updown.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "viewer/viewpane.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The settings command with the dialog's modal loop replaced: the hook plays
// the user, working on the dialog the command shows.
class SettingsCommandTest : public ViewerTest {
protected:
    // Only stores the action; it runs later, when the command shows its dialog. The cast is
    // unchecked, so no other kind of dialog may open while this hook is set.
    void user(std::function<void(TSettingsForm&)> act)
    {
        sink.onDialog = [this, act](QDialog& dialog) {
            shown = &dialog;
            act(static_cast<TSettingsForm&>(dialog));
            return 0;
        };
    }

    // Stays null until the hook has run, so comparing it with the fixture's dialog also proves
    // that the command opened one.
    QDialog* shown = nullptr;
};

TEST_F(SettingsCommandTest, TheDialogEditsTheWindowsSettingsAndTheTimersFollow)
{
    start();
    form->CurrentSettings.SlideDelay = 4;
    // The callback leaves this field alone, so it must come through the command intact.
    form->CurrentSettings.LastFolder = "/kept/";
    QString seen;
    user([&seen](TSettingsForm& dialog) {
        // Read before the edits below, so it holds what the command loaded: 4, not 5.
        seen = dialog.ShowDelayEdit->text();
        dialog.UpDown1->setPosition(5);
        dialog.UpDown2->setPosition(2);
        dialog.LoopCheckBox->setChecked(true);
        dialog.DeleteRadioGroup->setItemIndex(1);
    });
    form->SettingsButtonClick();
    EXPECT_EQ(shown, settings.get());
    EXPECT_EQ(seen, "4") << "the dialog shows the window's settings";
    EXPECT_EQ(form->CurrentSettings.SlideDelay, 5);
    EXPECT_EQ(form->CurrentSettings.InactiveDelay, 2);
    EXPECT_TRUE(form->CurrentSettings.Loop);
    EXPECT_EQ(form->CurrentSettings.DeleteMode, 1);
    EXPECT_EQ(form->CurrentSettings.LastFolder, "/kept/");
    // The slide delay counts seconds and the inactivity delay minutes, while both timers take
    // milliseconds: 5 gives 5000, 2 gives 120000.
    EXPECT_EQ(form->Timer1.interval(), 5000);
    EXPECT_EQ(form->Timer2.interval(), 2 * 60000);
}

TEST_F(SettingsCommandTest, TheShownPictureTakesTheNewDisplaySettingsAtOnce)
{
    QImage image(QSize(400, 300), QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(folder() + "/big.jpg"));
    start();
    form->DirectoryListBox1->setDirectory(folder());
    form->FileListBox1->setSelected(0, true);
    // Selecting from code raises no event, so the picture has to be shown explicitly.
    form->ShowFile(form->FileListBox1->fileName());
    ASSERT_EQ(form->Image1->size(), QSize(400, 300));
    user([](TSettingsForm& dialog) {
        dialog.StretchCheckBox->setChecked(true);
        dialog.AspectCheckBox->setChecked(false);
    });
    form->SettingsButtonClick();
    EXPECT_EQ(form->Image1->geometry(), form->Panel2->contentsRect()) << "fitted without keeping its proportions";
}

struct PassPhraseCase {
    const char* name;
    bool held;
    bool unsave;
    // True only when held is set and unsave is not.
    bool keptAfter;   // the pass phrase is still held
};

void PrintTo(const PassPhraseCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsPassPhrase : public SettingsCommandTest, public testing::WithParamInterface<PassPhraseCase> {};

// Closing the dialog with no pass phrase held, or after unsaving it, leaves
// none held and the picture view on; otherwise the view stays as it was.
TEST_P(SettingsPassPhrase, TheViewAndTheUnsaveButtonFollowThePassPhrase)
{
    const PassPhraseCase& c = GetParam();
    start();
    {
        // Stored in every case, even with no pass phrase held, so the last check can tell that
        // only the unsave button clears it.
        Registry reg;
        reg.openKey(settingsstore::kOptionsKey, false);
        reg.writeString("PassPhrase", "00112233445566778899");
    }
    form->setPassPhrase(c.held ? QStringLiteral("a long pass phrase") : QString());
    form->TextFilesMenuClick();
    form->TTypeButton->setChecked(true);
    bool enabledWhenShown = false;
    user([&](TSettingsForm& dialog) {
        // Sampled before the click, which turns the button off.
        enabledWhenShown = dialog.ForgetButton->isEnabled();
        if (c.unsave) {
            dialog.ForgetButton->click();
        }
    });
    form->SettingsButtonClick();
    EXPECT_EQ(enabledWhenShown, c.held);
    EXPECT_EQ(form->passPhrase().isEmpty(), !c.keptAfter);
    EXPECT_EQ(form->ITypeButton->isChecked(), !c.keptAfter);
    EXPECT_EQ(form->TTypeButton->isChecked(), c.keptAfter);
    EXPECT_EQ(form->ETypeButton->isEnabled(), c.keptAfter);
    EXPECT_EQ(settings->ForgetButton->isEnabled(), c.keptAfter);
    Registry reg;
    reg.openKey(settingsstore::kOptionsKey, false);
    EXPECT_EQ(reg.readString("PassPhrase").isEmpty(), c.unsave);
}

// The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsPassPhrase,
                         testing::Values(PassPhraseCase{"NoneHeld", false, false, false},
                                         PassPhraseCase{"HeldAndKept", true, false, true},
                                         PassPhraseCase{"HeldAndUnsaved", true, true, false}),
                         [](const testing::TestParamInfo<PassPhraseCase>& c) { return std::string(c.param.name); });

} // namespace
