#pragma once

#include <QDialog>
#include <QPixmap>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TRadioGroup;
class TUpDown;

// "Program Settings": its controls hold the live settings for the whole run.
// Other parts of the program read them at the moment of use.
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

    // Copies the stored Options values into the controls (the deferred
    // start-up does this once).
    void loadStored();

    // Writes the six values back under Options, if that key exists. Runs
    // when the dialog is destroyed; public for the program's tests.
    void FormDestroy();

    void StretchCheckBoxClick();
    void ForgetButtonClick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate();

    QPixmap m_background;
    bool m_saved = false;
};
