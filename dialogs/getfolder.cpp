#include "dialogs/getfolder.h"

#include "dialogs/messagebox.h"
#include "platform/einouterror.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/driveboxes.h"

#include <QDir>
#include <QFrame>
#include <QIcon>
#include <QPushButton>
#include <QStyle>

TGetFolderDialog::TGetFolderDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GetFolderDialog"));
    setFixedSize(219, 239);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 203, 193);
    DriveComboBox1 = new TDriveComboBox(this);
    DriveComboBox1->setGeometry(16, 16, 185, 19);
    DirectoryListBox2 = new TDirectoryListBox(this);
    DirectoryListBox2->setGeometry(16, 40, 185, 153);
    // Linked to no file list, the folder list leaves the current directory
    // alone.
    DirectoryListBox2->setDriveBox(DriveComboBox1);
    DriveComboBox1->setDirList(DirectoryListBox2);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    BitBtn1->setGeometry(8, 208, 89, 25);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
    BitBtn2->setGeometry(120, 208, 91, 25);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
    try {
        DirectoryListBox2->setDirectory(QDir::currentPath());
    } catch (const EInOutError&) {
        DirectoryListBox2->setDirectory(QDir::rootPath());
    }
}

TGetFolderDialog::~TGetFolderDialog()
{
    FormDestroy();
}

void TGetFolderDialog::FormCreate()
{
    m_background = LoadDialogBackground();
    setWindowTitle(ApplicationTitle + QStringLiteral(" - Select a Folder"));
}

void TGetFolderDialog::FormDestroy()
{
    m_background = QPixmap();
}

QString TGetFolderDialog::folder() const
{
    return DirectoryListBox2->directory();
}

void TGetFolderDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    PaintDialogBackground(this, m_background);
}
