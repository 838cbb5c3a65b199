/*
 * Keeps a list of folders on screen and in the store in step. The list widget holds the working
 * copy: loadFromStore fills it, the add and delete handlers change it, and SaveFavourites writes
 * all of it back through entries(). The destructor saves too, so loadFromStore has to run before
 * the dialog goes, or an empty list is what gets saved. Closing with reject undoes nothing, as
 * changes are saved when they are made.
 */
#include "dialogs/favform.h"

#include "dialogs/getfolder.h"
#include "dialogs/messagebox.h"
#include "lib/favourites/favouritesstore.h"
#include "platform/widgets/programicon.h"
#include "resources/strings.h"

#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

TFavForm::TFavForm(MessageSink& messages, QWidget* parent)
    : QDialog(parent)
    , m_messages(messages)
{
    setObjectName(QStringLiteral("FavForm"));
    setFixedSize(419, 214);
    FavouritesListBox = new QListWidget(this);
    FavouritesListBox->setGeometry(6, 6, 407, 171);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    FavouritesListBox->setFont(font);
    FavouritesListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    OkButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&Make it so"), this);
    OkButton->setGeometry(6, 185, 99, 25);
    OkButton->setDefault(true);
    AddToButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("Add &To"), this);
    AddToButton->setGeometry(108, 185, 100, 25);
    DeleteButton = new QPushButton(programIcon(QStringLiteral("delete")), QStringLiteral("Delete &From"), this);
    DeleteButton->setGeometry(211, 185, 100, 25);
    CancelButton = new QPushButton(programIcon(QStringLiteral("close")), QStringLiteral("&Close"), this);
    CancelButton->setGeometry(313, 185, 100, 25);

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(AddToButton, &QPushButton::clicked, this, [this] { AddToButtonClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    // The entry under the pointer is the selection by the time of the
    // double click.
    connect(FavouritesListBox, &QListWidget::itemDoubleClicked, this, [this] { FavouritesListBoxDblClick(); });
    PickFolder = [this] { return pickWithDialog(); };
    FormCreate();
}

TFavForm::~TFavForm()
{
    // The list box is a child widget that the base class deletes later, so the save can still read
    // it here.
    FormDestroy();
}

void TFavForm::FormCreate()
{
    m_background = LoadDialogBackground();
    setWindowTitle(ApplicationTitle + QStringLiteral(" - Favourite Folders"));
}

void TFavForm::FormDestroy()
{
    m_background = QPixmap();
    SaveFavourites();
}

void TFavForm::loadFromStore()
{
    FavouritesListBox->clear();
    FavouritesListBox->addItems(favourites::LoadFavourites());
    if (FavouritesListBox->count() > 0) {
        FavouritesListBox->setCurrentRow(0);
    }
}

QStringList TFavForm::entries() const
{
    QStringList list;
    for (int i = 0; i < FavouritesListBox->count(); ++i) {
        list.append(FavouritesListBox->item(i)->text());
    }
    return list;
}

QString TFavForm::chosenFolder() const
{
    if (FavouritesListBox->count() == 0) {
        return {};
    }
    const QListWidgetItem* item = FavouritesListBox->currentItem();
    // The current item can be unselected, for instance after a Ctrl-click, so both are checked
    // before falling back to the first entry.
    return item != nullptr && item->isSelected() ? item->text() : FavouritesListBox->item(0)->text();
}

QString TFavForm::pickWithDialog()
{
    TGetFolderDialog picker(m_messages, this);
    return m_messages.execDialog(picker) == QDialog::Accepted ? picker.folder() : QString();
}

void TFavForm::AddToButtonClick()
{
    // Checked before the picker opens, so that nobody chooses a folder that cannot be kept; the
    // last one accepted is the one that brings the count to kLimit.
    if (FavouritesListBox->count() >= favourites::kLimit) {
        m_messages.showMessage(this,
                               LoadStr(Msg::FavouritesFullWith) + QString::number(favourites::kLimit) +
                                   LoadStr(Msg::FavouritesEntries) + kJoin + LoadStr(Msg::FavouritesDeleteOne),
                               QMessageBox::Critical);
        return;
    }
    const QString folder = PickFolder();
    if (folder.isEmpty()) {
        return;
    }
    FavouritesListBox->addItem(folder);
    setWindowTitle(folder);
    SaveFavourites();
}

void TFavForm::DeleteButtonClick()
{
    QListWidgetItem* item = FavouritesListBox->currentItem();
    if (item != nullptr && item->isSelected()) {
        // takeItem hands the item over to the caller, so it must be deleted here.
        delete FavouritesListBox->takeItem(FavouritesListBox->row(item));
    }
    if (FavouritesListBox->count() > 0) {
        // With A, B and C listed and C selected, one press removes C and selects A, and a second
        // removes A. With nothing selected, a press only selects the first entry.
        FavouritesListBox->setCurrentRow(0);
    }
    SaveFavourites();
}

void TFavForm::FavouritesListBoxDblClick()
{
    SaveFavourites();
    accept();
}

void TFavForm::SaveFavourites()
{
    // The qualifier is needed: the bare name would find this member, which takes no list.
    favourites::SaveFavourites(entries());
}

void TFavForm::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    PaintDialogBackground(this, m_background);
}
