#pragma once

#include "dialogs/dialogsupport.h"

#include <QDialog>

#include <functional>

class MessageSink;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// The output-folder question of the encipher and decipher commands: a list
// of candidate folders (the favourites and the current folder), the choice
// to delete the inputs afterwards, Browse and Favourites.
class TSelectFolder : public QDialog {
    Q_OBJECT

public:
    // deleteInputs and chosenFolder are the main window's run-long choice
    // and its last chosen folder; the dialog updates both. Its message boxes
    // and the folder picker go to messages.
    TSelectFolder(MessageSink& messages, bool& deleteInputs, QString& chosenFolder, QWidget* parent = nullptr);
    ~TSelectFolder() override;

    QLabel* Label1 = nullptr;
    QCheckBox* DeleteCheckBox = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* OutFolderListBox = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* FavouritesButton = nullptr;
    QPushButton* BrowseButton = nullptr;
    QPushButton* CancelButton = nullptr;
    // The format of new enciphered files; shown by offerFormat() only.
    QLabel* FormatLabel = nullptr;
    QComboBox* FormatComboBox = nullptr;
    QLabel* FormatNote = nullptr;

    // Shows the format choice (the encipher command), set to the stored
    // setting: 0 ".kqf", 1 age.
    void offerFormat(int cipherFormat);
    int chosenFormat() const;

    // The main window's favourites command in its output-folder mode: on a
    // choice it leaves the folder in chosenFolder.
    std::function<void()> OpenFavourites;

    // Fills the list from the favourites store and selects defaultFolder,
    // inserting it at the top when it is not there.
    void fillList(const QStringList& folders, const QString& defaultFolder);
    QString selectedFolder() const;

    void BrowseButtonClick();
    void FavouritesButtonClick();
    void OutFolderListBoxDblClick();
    void DeleteCheckBoxClick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void selectOrInsert(const QString& folder);

    MessageSink& m_messages;
    bool& m_deleteInputs;
    QString& m_chosenFolder;
    QPixmap m_background;
};
