// Help: the user guide, the about box and the web site.
#include "viewer/viewform.h"

#include "dialogs/aboutbox.h"
#include "resources/strings.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

void TViewForm::HelpButtonClick()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_helpFile));
}

void TViewForm::HelpAbout()
{
    TAboutBox box(m_messages, this);
    box.Version->setText(m_progVersionText);
    ExecDialog(box);
}

void TViewForm::WebButtonClick()
{
    if (!OpenHomePage()) {
        ShowMessage(this, LoadStr(Msg::NoWebBrowser), QMessageBox::Warning);
    }
}
