#pragma once

#include "dialogs/dialogsupport.h"

#include <QDialog>

#include <functional>

class MessageSink;

class QListWidget;
class QPushButton;

// The favourite folders: chosen with "Make it so", grown with "Add To"
// through the folder picker, shrunk with "Delete From". Every change is
// written to the store at once, and once more when the dialog goes.
class TFavForm : public QDialog {
    Q_OBJECT

public:
    // Its message boxes and the folder picker go to messages.
    explicit TFavForm(MessageSink& messages, QWidget* parent = nullptr);
    ~TFavForm() override;

    QListWidget* FavouritesListBox = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* AddToButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Fills the list from the store (duplicates dropped) and selects the
    // first entry.
    void loadFromStore();
    QStringList entries() const;
    // The selected entry, or the first when none is selected; empty when the
    // list is.
    QString chosenFolder() const;

    // Shows the folder picker for "Add To"; tests replace it. Returns the
    // folder, or an empty text when cancelled.
    std::function<QString()> PickFolder;

    void AddToButtonClick();
    void DeleteButtonClick();
    void FavouritesListBoxDblClick();
    void SaveFavourites();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    QString pickWithDialog();

    MessageSink& m_messages;
    QPixmap m_background;
};
