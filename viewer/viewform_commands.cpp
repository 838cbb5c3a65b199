// Commands that arrive with their own features: the settings command works;
// the others are wired here and do nothing yet.
#include "viewer/viewform.h"

#include "dialogs/settingsform.h"
#include "platform/widgets/filelistbox.h"

#include <QAction>
#include <QPushButton>

bool TViewForm::IsPassPhraseSet()
{
    const bool set = !PassPhrase.isEmpty();
    ETypeButton->setEnabled(set);
    EncryptedFilesMenu->setEnabled(set);
    return set;
}

void TViewForm::SettingsButtonClick()
{
    if (m_settings == nullptr) {
        return;
    }
    m_settings->ForgetButton->setEnabled(IsPassPhraseSet());
    // There is no cancel: every change made in the dialog stands.
    m_settings->setSettings(CurrentSettings);
    ExecDialog(*m_settings);
    CurrentSettings = m_settings->settings();
    // A running timer whose interval changed counts its new interval afresh.
    const int slide = CurrentSettings.SlideDelay * 1000;
    const int inactive = CurrentSettings.InactiveDelay * 60000;
    if (Timer1.interval() != slide) {
        Timer1.setInterval(slide);
    }
    if (Timer2.interval() != inactive) {
        Timer2.setInterval(inactive);
    }
    if (!m_settings->ForgetButton->isEnabled()) {
        ITypeButton->setChecked(true);
        ImageFilesMenuClick();
        PassPhrase.clear();
    }
    m_settings->ForgetButton->setEnabled(IsPassPhraseSet());
    if (FileListBox1->selCount() >= 1) {
        ShowFile(FileListBox1->fileName());
    }
    if (FileListBox1->selCount() > 1) {
        EnableSlideShow(true);
    }
}

void TViewForm::EncryptButtonClick() {}
void TViewForm::DecryptButtonClick() {}
void TViewForm::PasswordButtonClick() {}
void TViewForm::FavouritesButtonClick() {}
void TViewForm::CopyButtonClick() {}
void TViewForm::DeleteFileMenuClick() {}
void TViewForm::RenameFileMenuClick() {}
