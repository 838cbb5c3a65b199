/*
 * Lets the user pick a folder, or make one on the way. The drive box and the folder list are
 * linked to each other, and the list holds the answer: folder() asks it anew on each call, so a
 * caller has to read the result while the dialog still exists. After a cancel folder() still names
 * a folder, so the dialog's result must be checked first.
 */
#include "dialogs/getfolder.h"

#include "base/einouterror.h"
#include "dialogs/messagebox.h"
#include "platform/fileops.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/driveboxes.h"

#include "resources/strings.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

TGetFolderDialog::TGetFolderDialog(MessageSink& messages, QWidget* parent)
    : QDialog(parent)
    , m_messages(messages)
{
    setObjectName(QStringLiteral("GetFolderDialog"));
    setFixedSize(219, 239);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 203, 193);
    DriveComboBox1 = new TDriveComboBox(this);
    DriveComboBox1->setGeometry(16, 16, 161, 19);
    NewFolderButton = new QToolButton(this);
    NewFolderButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    NewFolderButton->setGeometry(180, 15, 21, 21);
    NewFolderButton->setToolTip(QStringLiteral("New folder"));
    connect(NewFolderButton, &QToolButton::clicked, this, [this] { NewFolderButtonClick(); });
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
    // If the list raises EInOutError for the current directory, the picker starts at the root
    // instead of failing to open.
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
    return DirectoryListBox2->highlighted();
}

void TGetFolderDialog::NewFolderButtonClick()
{
    const QString parentFolder = folder();
    QInputDialog query(this);
    query.setWindowTitle(ApplicationTitle + QStringLiteral(" - New Folder"));
    query.setLabelText(QStringLiteral("Enter new folder name:-"));
    if (QLineEdit* edit = query.findChild<QLineEdit*>()) {
        edit->setMaxLength(255);
    }
    if (m_messages.execDialog(query) != QDialog::Accepted) {
        return;
    }
    const QString name = query.textValue();
    // An empty refusal means no fault so far. The check comes before the path is built because
    // QDir::filePath returns an absolute name unchanged, and the folder would then not land in
    // parentFolder.
    QString refusal = NameRefusal(fileops::CheckName(name), name);
    if (refusal.isEmpty()) {
        const QString path = QDir(parentFolder).filePath(name);
        // errno is read in the same expression, before a later call can change it. The process's
        // umask cuts the mode: 0777 under 022 gives 0755.
        const int error = ::mkdir(QFile::encodeName(path).constData(), 0777) == 0 ? 0 : errno;
        if (error == 0) {
            DirectoryListBox2->setDirectory(path);
            return;
        }
        // EEXIST also comes when a plain file has the name. Passing both texts to one arg call
        // keeps a %2 typed in the name from being replaced by the error text.
        refusal = error == EEXIST ? LoadStr(Msg::FolderExists).arg(name)
                                  : LoadStr(Msg::FolderNotMade).arg(name, QString::fromLocal8Bit(std::strerror(error)));
    }
    m_messages.showMessage(this, refusal, QMessageBox::Warning);
}

void TGetFolderDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    PaintDialogBackground(this, m_background);
}
