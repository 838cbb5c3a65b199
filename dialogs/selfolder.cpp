/*
 * Lets the user pick an output folder from a list, by browsing or from the favourites. The caller
 * fills the list with fillList, may add the format row with offerFormat, runs the dialog, and then
 * reads selectedFolder and chosenFormat. Browse and Favourites both hand over their result through
 * m_chosenFolder, and selectOrInsert then brings it into the list. That string and the delete flag
 * are references to the caller's variables, so changes to them remain even when the dialog is
 * cancelled.
 */
#include "dialogs/selfolder.h"

#include "dialogs/getfolder.h"
#include "dialogs/messagebox.h"
#include "lib/favourites/favouritesstore.h"
#include "platform/widgets/programicon.h"
#include "resources/strings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

namespace {

QFont arial(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

// Both references are kept for the dialog's whole life, so the variables behind them must outlive
// it.
TSelectFolder::TSelectFolder(MessageSink& messages, bool& deleteInputs, QString& chosenFolder, QWidget* parent)
    : QDialog(parent)
    , m_messages(messages)
    , m_deleteInputs(deleteInputs)
    , m_chosenFolder(chosenFolder)
{
    setObjectName(QStringLiteral("SelectFolder"));
    setFixedSize(510, 233);
    Label1 = new QLabel(QStringLiteral("Select the Output Folder"), this);
    Label1->setGeometry(14, 13, 155, 16);
    Label1->setFont(arial(13, true));
    Label1->setStyleSheet(QStringLiteral("color: blue; background: transparent"));
    DeleteCheckBox = new QCheckBox(this);
    DeleteCheckBox->setGeometry(269, 12, 13, 17);
    Label2 = new QLabel(QStringLiteral("Delete the input file after processing"), this);
    Label2->setGeometry(289, 14, 197, 15);
    Label2->setFont(arial(12));
    Label2->setBuddy(DeleteCheckBox);
    OutFolderListBox = new QListWidget(this);
    OutFolderListBox->setGeometry(11, 39, 488, 154);
    OutFolderListBox->setFont(arial(13));
    OutFolderListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    OkButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    OkButton->setGeometry(11, 202, 118, 25);
    OkButton->setDefault(true);
    FavouritesButton = new QPushButton(programIcon(QStringLiteral("favourites")), QStringLiteral("&Favourites"), this);
    FavouritesButton->setGeometry(134, 202, 118, 25);
    BrowseButton = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("&Browse"), this);
    BrowseButton->setGeometry(258, 202, 118, 25);
    CancelButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(381, 202, 118, 25);

    FormatLabel = new QLabel(QStringLiteral("Format of new enciphered files:"), this);
    FormatLabel->setGeometry(14, 205, 190, 16);
    FormatLabel->setFont(arial(12));
    FormatComboBox = new QComboBox(this);
    FormatComboBox->addItems({QStringLiteral(".kqf"), QStringLiteral(".age")});
    FormatComboBox->setGeometry(208, 201, 90, 24);
    FormatLabel->setBuddy(FormatComboBox);
    FormatNote = new QLabel(LoadStr(Msg::CipherFormatNote), this);
    FormatNote->setGeometry(14, 229, 485, 16);
    FormatNote->setFont(arial(11));
    // The casts give the braced list a single element type, which the loop needs. The format
    // controls lie over the button row at this point, so they stay hidden until offerFormat moves
    // the buttons down.
    for (QWidget* widget : {static_cast<QWidget*>(FormatLabel), static_cast<QWidget*>(FormatComboBox),
                            static_cast<QWidget*>(FormatNote)}) {
        widget->hide();
    }

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButtonClick(); });
    connect(FavouritesButton, &QPushButton::clicked, this, [this] { FavouritesButtonClick(); });
    connect(OutFolderListBox, &QListWidget::itemDoubleClicked, this, [this] { OutFolderListBoxDblClick(); });
    connect(DeleteCheckBox, &QCheckBox::toggled, this, [this] { DeleteCheckBoxClick(); });
    FormCreate();
}

TSelectFolder::~TSelectFolder()
{
    FormDestroy();
}

void TSelectFolder::offerFormat(int cipherFormat)
{
    // The choice goes between the list and the buttons.
    constexpr int kExtra = 52;
    // The height becomes 233 + 52 = 285 and the buttons move to 202 + 52 = 254, clear of the note
    // that ends at 245. Both are computed from the base values, not the current ones, so a second
    // call adds nothing.
    setFixedSize(width(), 233 + kExtra);
    for (QPushButton* button : {OkButton, FavouritesButton, BrowseButton, CancelButton}) {
        button->move(button->x(), 202 + kExtra);
    }
    // Any stored value other than 1 selects the first entry, so an unknown setting falls back to
    // ".kqf".
    FormatComboBox->setCurrentIndex(cipherFormat == 1 ? 1 : 0);
    FormatLabel->show();
    FormatComboBox->show();
    FormatNote->show();
}

int TSelectFolder::chosenFormat() const
{
    // Without offerFormat the first entry is still current, so the result is 0.
    return FormatComboBox->currentIndex() == 1 ? 1 : 0;
}

void TSelectFolder::FormCreate()
{
    m_background = LoadDialogBackground();
    setWindowTitle(ApplicationTitle);
}

void TSelectFolder::FormDestroy()
{
    m_background = QPixmap();
}

void TSelectFolder::fillList(const QStringList& folders, const QString& defaultFolder)
{
    QStringList items = folders;
    // This works on a copy, so the caller's list is unchanged. It has to run before the list box
    // is filled, because it may insert a folder and the row it returns counts in the resulting
    // list.
    const int row = favourites::SelectOrInsert(items, defaultFolder);
    OutFolderListBox->clear();
    OutFolderListBox->addItems(items);
    OutFolderListBox->setCurrentRow(row);
}

QString TSelectFolder::selectedFolder() const
{
    const QListWidgetItem* item = OutFolderListBox->currentItem();
    // An item can be current without being selected, for instance after a Ctrl+click on it. Such
    // an item counts as no choice, and the result is an empty string.
    return item != nullptr && item->isSelected() ? item->text() : QString();
}

void TSelectFolder::selectOrInsert(const QString& folder)
{
    for (int i = 0; i < OutFolderListBox->count(); ++i) {
        // The first matching entry wins and keeps its own spelling; nothing is inserted then, so
        // the list gains no second entry for the same folder.
        if (favourites::SameFolder(OutFolderListBox->item(i)->text(), folder)) {
            OutFolderListBox->setCurrentRow(i);
            return;
        }
    }
    OutFolderListBox->insertItem(0, folder);
    OutFolderListBox->setCurrentRow(0);
}

void TSelectFolder::BrowseButtonClick()
{
    {
        // The inner block destroys the picker before focus moves to OK. If the picker is
        // cancelled, both the chosen folder and the list stay as they were.
        TGetFolderDialog picker(m_messages, this);
        if (m_messages.execDialog(picker) == QDialog::Accepted) {
            m_chosenFolder = picker.folder();
            selectOrInsert(m_chosenFolder);
        }
    }
    OkButton->setFocus();
}

void TSelectFolder::FavouritesButtonClick()
{
    // Cleared beforehand so that a non-empty string afterwards can only come from this call; an
    // older choice would otherwise look like a new one.
    m_chosenFolder.clear();
    // Calling an empty std::function throws, so a dialog without a handler skips the step.
    if (OpenFavourites) {
        OpenFavourites();
    }
    if (!m_chosenFolder.isEmpty()) {
        selectOrInsert(m_chosenFolder);
    }
    // With the focus on OK, Enter confirms the folder just picked.
    OkButton->setFocus();
}

void TSelectFolder::OutFolderListBoxDblClick()
{
    accept();
}

void TSelectFolder::DeleteCheckBoxClick()
{
    // The flag is raised and the message shown on the first tick only; while the caller's flag
    // stays true, later ticks are silent. Unticking does not lower the flag here.
    if (DeleteCheckBox->isChecked() && !m_deleteInputs) {
        m_deleteInputs = true;
        m_messages.showMessage(this, LoadStr(Msg::SettingDeletesInputs), QMessageBox::Information);
    }
}

void TSelectFolder::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    PaintDialogBackground(this, m_background);
}
