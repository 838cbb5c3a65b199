#pragma once

#include "crypto/passphraserule.h"

#include <QDialog>

class MessageSink;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

// "Pass Phrase Settings": the user enters the pass phrase twice, may read
// advice on choosing one, and may ask for it to be remembered. Made for one
// use and destroyed afterwards; both boxes start empty, so the pass phrase
// held by the program is never shown.
class TPassPhraseForm : public QDialog {
    Q_OBJECT

public:
    // Heights of the dialog's window, frame included, as it was designed:
    // collapsed it ends below the button row; the hints need the full height.
    static constexpr int kCollapsedHeight = 195;
    static constexpr int kExpandedHeight = 400;
    // What the window's frame takes of those heights.
    static constexpr int kFrameHeight = 27;
    static constexpr int kMinLength = int(passphraserule::kMinNew);
    static constexpr int kMaxLength = int(passphraserule::kMaxNew);

    // Its message boxes go to messages.
    explicit TPassPhraseForm(MessageSink& messages, QWidget* parent = nullptr);
    ~TPassPhraseForm() override;

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* PassEdit = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* PassCheckEdit = nullptr;
    QLabel* PassCount = nullptr;        // characters kept in PassEdit, of the most
    QLabel* PassCheckCount = nullptr;   // the same for PassCheckEdit
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QCheckBox* SaveCheckBox = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* BitBtn1 = nullptr;   // OK
    QPushButton* BitBtn2 = nullptr;   // Cancel
    QPushButton* HintButton = nullptr;
    QTextEdit* RichEdit1 = nullptr;

    // The window's height as designed (195 or 400).
    int windowHeight() const;

    // Whether the dialog may close with OK; shows why not.
    bool FormCloseQuery();
    void HintButtonClick();
    void SaveCheckBoxClick();

    // Closing with OK asks FormCloseQuery first; Cancel, Esc and the close
    // box close at once.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void setWindowHeight(int height);

    MessageSink& m_messages;
};
