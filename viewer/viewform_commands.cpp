// The settings and exit commands. The batches are in viewform_batch.cpp,
// the file commands in viewform_files.cpp, help in viewform_help.cpp.
#include "viewer/viewform.h"

#include "dialogs/settingsform.h"
#include "platform/widgets/filelistbox.h"

#include <QAction>
#include <QPushButton>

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
        setPassPhrase(QString());
    }
    m_settings->ForgetButton->setEnabled(IsPassPhraseSet());
    if (FileListBox1->selCount() >= 1) {
        ShowFile(FileListBox1->fileName());
    }
    if (FileListBox1->selCount() > 1) {
        EnableSlideShow(true);
    }
}

void TViewForm::ExitButtonClick()
{
    close();
}
