#pragma once

#include "settings/settings.h"

#include <QDialog>
#include <QPixmap>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TRadioGroup;
class TUpDown;

// "Program Settings": edits a copy of the program's settings, which the main
// window takes back when the dialog closes. One dialog lives for the whole run.
class TSettingsForm : public QDialog {
    Q_OBJECT

public:
    explicit TSettingsForm(QWidget* parent = nullptr);
    ~TSettingsForm() override;

    QFrame* Panel1 = nullptr;
    QLineEdit* ShowDelayEdit = nullptr;
    TUpDown* UpDown1 = nullptr;
    QLineEdit* ClearDelayEdit = nullptr;
    TUpDown* UpDown2 = nullptr;
    QCheckBox* LoopCheckBox = nullptr;
    QCheckBox* StretchCheckBox = nullptr;
    QCheckBox* AspectCheckBox = nullptr;
    TRadioGroup* DeleteRadioGroup = nullptr;
    QPushButton* ForgetButton = nullptr;
    QPushButton* CloseButton = nullptr;

    // Shows the six values of settings in the controls (numbers outside a
    // control's range are brought into it).
    void setSettings(const Settings& settings);
    // The settings given last, with the six values the controls now hold.
    Settings settings() const;

    // Releases the background picture at the end of the run.
    void FormDestroy();

    void StretchCheckBoxClick();
    void ForgetButtonClick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate();

    QPixmap m_background;
    Settings m_settings;
};
