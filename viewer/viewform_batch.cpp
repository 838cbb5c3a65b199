// The encipher and decipher commands and their output-folder question. The
// rules of a batch live in lib/batch (shared with vlm); here are the
// window's answers to its questions and its progress in the status bar.
#include "viewer/viewform.h"

#include "base/wipe.h"
#include "controls/atstatusbar.h"
#include "controls/timage.h"
#include "crypto/agefile.h"
#include "dialogs/selfolder.h"
#include "lib/batch/cipherbatch.h"
#include "lib/favourites/favouritesstore.h"
#include "platform/codepage/codepage.h"
#include "platform/paths.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/driveboxes.h"
#include "platform/widgets/filelistbox.h"
#include "resources/displayname.h"
#include "resources/strings.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QShortcut>

#include <optional>
#include <vector>

namespace {

// Batches with more files than this show the emblem picture.
constexpr int kEmblemAbove = 20;
// The window is painted at least this often while a file is processed.
constexpr int kPaintEveryMs = 40;

std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString percentText(int percent)
{
    return LoadStr(Msg::BatchProgress).arg(percent);
}

// While a batch runs, the commands that would change the folder, the kind,
// the pass phrase or the files under it are off; Esc and Stop end the batch
// after the file in hand. Everything is put back when the batch ends, on
// every path.
class BatchCommandsOff {
public:
    BatchCommandsOff(TViewForm& form, bool& running)
        : m_form(form)
        , m_running(running)
        , m_escape(QKeySequence(Qt::Key_Escape), &form)
    {
        m_running = true;
        m_actions = {form.EncryptButton, form.EncryptMenu, form.DecryptButton, form.DecryptMenu,
                     form.DeleteButton, form.DeleteFileMenu, form.RenameFileMenu, form.ITypeButton,
                     form.ETypeButton, form.TTypeButton, form.RTypeButton, form.ImageFilesMenu,
                     form.EncryptedFilesMenu, form.TextFilesMenu, form.RTFFilesMenu, form.PasswordButton,
                     form.SettingsButton, form.SettingsMenu, form.FavouritesButton, form.SlideShowButton,
                     form.SlideShowMenu};
        for (QAction* action : m_actions) {
            m_saved.push_back(action->isEnabled());
        }
        m_widgets = {form.DriveComboBox1, form.DirectoryListBox1};
        for (QWidget* widget : m_widgets) {
            m_savedWidgets.push_back(widget->isEnabled());
        }
        m_stopWasEnabled = form.StopButton->isEnabled();
        apply();
        m_escape.setContext(Qt::WindowShortcut);
        QObject::connect(&m_escape, &QShortcut::activated, &form, [&form] { form.stopBatch(); });
    }

    ~BatchCommandsOff()
    {
        for (std::size_t i = 0; i < m_actions.size(); ++i) {
            m_actions[i]->setEnabled(m_saved[i]);
        }
        for (std::size_t i = 0; i < m_widgets.size(); ++i) {
            m_widgets[i]->setEnabled(m_savedWidgets[i]);
        }
        m_form.StopButton->setEnabled(m_stopWasEnabled);
        m_running = false;
        m_form.EncryptMode();
    }

    // Handlers run between files may have enabled some again.
    void apply()
    {
        for (QAction* action : m_actions) {
            action->setEnabled(false);
        }
        for (QWidget* widget : m_widgets) {
            widget->setEnabled(false);
        }
        m_form.StopButton->setEnabled(true);
    }

    BatchCommandsOff(const BatchCommandsOff&) = delete;
    BatchCommandsOff& operator=(const BatchCommandsOff&) = delete;

private:
    TViewForm& m_form;
    bool& m_running;
    QShortcut m_escape;
    std::vector<QAction*> m_actions;
    std::vector<bool> m_saved;
    std::vector<QWidget*> m_widgets;
    std::vector<bool> m_savedWidgets;
    bool m_stopWasEnabled = false;
};

} // namespace

void TViewForm::EncryptButtonClick()
{
    runBatch(true);
}

void TViewForm::DecryptButtonClick()
{
    runBatch(false);
}

void TViewForm::stopBatch()
{
    if (m_batchRunning && !m_batchStop) {
        m_batchStop = true;
        StatusBar->setText(StatusBar->Text() + LoadStr(Msg::BatchStopping));
    }
}

void TViewForm::runBatch(bool encipher)
{
    if (m_batchRunning) {
        return;
    }
    if (!IsPassPhraseSet()) {
        PasswordButtonClick();
        if (!IsPassPhraseSet()) {
            return;
        }
    }
    const OutputChoice choice = ChooseOutputFolder(encipher);
    if (!choice.confirmed) {
        return;
    }
    std::optional<QByteArray> key = codepage::toWindows1252(m_passPhrase);
    if (!key) {
        return;   // the pass phrase dialog accepts no such pass phrase
    }

    // The list's folder and names when the batch starts: the paths stay
    // right whatever the current directory does meanwhile.
    const QString folder = FileListBox1->directory();
    const QStringList names = FileListBox1->items();
    std::vector<std::string> inputs;
    inputs.reserve(std::size_t(names.size()));
    for (const QString& name : names) {
        inputs.push_back(localPath(QDir(folder).filePath(name)));
    }
    const int total = FileListBox1->selCount();

    ResetAll(false);
    if (total > kEmblemAbove) {
        Image1->setEnabled(true);
        const QImage emblem(QStringLiteral(":/images/emblem.png"));
        Image1->setPicture(emblem, emblem.size());
    }

    batch::CipherBatch run(encipher ? batch::Direction::Encipher : batch::Direction::Decipher);
    run.setKey(std::string_view(key->constData(), std::size_t(key->size())));
    secureWipe(key->data(), std::size_t(key->size()));
    {
        // Age files take the pass phrase's UTF-8 bytes.
        QByteArray utf8 = m_passPhrase.toUtf8();
        run.setAgePassPhrase(std::span(reinterpret_cast<const std::uint8_t*>(utf8.constData()), std::size_t(utf8.size())));
        secureWipe(utf8.data(), std::size_t(utf8.size()));
    }
    run.setFormat(choice.format == 1 ? batch::Format::Age : batch::Format::Kqf);
    run.setOutputFolder(localPath(choice.folder));

    m_batchStop = false;
    BatchCommandsOff commandsOff(*this, m_batchRunning);
    QString fileText;
    QElapsedTimer sincePaint;
    sincePaint.start();
    const auto letWindowRun = [&] {
        StatusBar->repaint();
        QCoreApplication::processEvents();
        commandsOff.apply();
        sincePaint.restart();
    };
    // The list may only change by the user's selection: the entry is still
    // the one the batch started with.
    const auto sameEntry = [&](std::size_t i) { return FileListBox1->item(int(i)) == names[int(i)]; };

    batch::Hooks hooks;
    hooks.isSelected = [&](std::size_t i) { return sameEntry(i) && FileListBox1->selected(int(i)); };
    hooks.deselect = [&](std::size_t i) {
        if (sameEntry(i)) {
            FileListBox1->setSelected(int(i), false);
        }
    };
    hooks.fileReached = [&](std::size_t done, std::size_t count) {
        fileText = percentText(batch::PercentDone(done, count));
        StatusBar->setText(fileText);
        letWindowRun();
    };
    hooks.withinFile = [&](std::uint64_t done, std::uint64_t size) {
        if (sincePaint.elapsed() >= kPaintEveryMs && size > 0) {
            const int part = int(done * 100 / size);
            StatusBar->setText(fileText + LoadStr(Msg::BatchFileProgress).arg(part));
            letWindowRun();
        }
        return true;
    };
    hooks.confirmOverwrite = [this](std::size_t, const std::string&) {
        return ShowMessage(this, LoadStr(Msg::OverwriteFile), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    hooks.stopRequested = [this] { return m_batchStop; };
    hooks.failed = [this, &inputs](std::size_t index, const std::exception& error) {
        // A damaged age file is said and the batch goes on; any other
        // failure ends it, the application's handler saying why.
        if (dynamic_cast<const EAgeError*>(&error) == nullptr) {
            return false;
        }
        ShowMessage(this, LoadStr(Msg::BatchDamagedFile).arg(QFileInfo(QFile::decodeName(inputs[index].c_str())).fileName()),
                    QMessageBox::Warning);
        return true;
    };
    if (choice.deleteInputs) {
        // Inputs of a batch are enciphered files or have an enciphered copy
        // now: they do not count as plain files left in the trash.
        hooks.recycle = [this](const std::string& input) { return RecycleFile(QFile::decodeName(input.c_str())); };
    }

    // The label counts what is selected once the batch has deselected the
    // files it did, whichever way it ends.
    const auto countShown = qScopeGuard([this] { ShowSelCount(); });
    const batch::Outcome outcome = run.run(inputs, hooks);
    if (m_closeAfterBatch) {
        // The window was asked to close during the batch.
        m_closeAfterBatch = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
    if (!outcome.suspicious.empty()) {
        QStringList shown;
        for (const std::string& path : outcome.suspicious) {
            shown.append(displayName(QFileInfo(QFile::decodeName(path.c_str())).fileName()));
        }
        ShowMessage(this, LoadStr(Msg::BatchLooksWrong) + kJoin + shown.join(QStringLiteral("\r")),
                    QMessageBox::Warning);
    }
    if (!outcome.wrongPassPhrase.empty()) {
        QStringList shown;
        for (const std::string& path : outcome.wrongPassPhrase) {
            shown.append(QFileInfo(QFile::decodeName(path.c_str())).fileName());
        }
        ShowMessage(this, LoadStr(Msg::BatchWrongPassPhrase) + kJoin + shown.join(QStringLiteral("\r")),
                    QMessageBox::Warning);
    }
    if (outcome.failure) {
        // The file in hand stays selected; the application's handler says
        // what went wrong.
        std::rethrow_exception(outcome.failure);
    }
    if (choice.deleteInputs) {
        FileListBox1->update();
    }
    // Selected files the loop never reached (deselected meanwhile, or a stop)
    // make it a stopped batch, never a completed one.
    const std::size_t reached = outcome.processed + outcome.skipped + outcome.failed;
    const bool whole = !outcome.stopped && !outcome.interrupted && reached >= std::size_t(total);
    StatusBar->setText(whole ? LoadStr(Msg::Completed) : LoadStr(Msg::BatchStopped).arg(outcome.processed).arg(total));
}

TViewForm::OutputChoice TViewForm::ChooseOutputFolder(bool preset)
{
    const QString defaultFolder = paths::currentFolder(FileListBox1->directory());
    TSelectFolder dialog(m_messages, DeleteInputs, m_chosenFolder, this);
    dialog.OpenFavourites = [this, &dialog] { chooseFavourite(true, &dialog); };
    if (preset) {
        dialog.DeleteCheckBox->setChecked(DeleteInputs);
        dialog.offerFormat(CurrentSettings.CipherFormat);
    }
    dialog.fillList(favourites::ReadSlots(), defaultFolder);
    OutputChoice choice;
    if (ExecDialog(dialog) != QDialog::Accepted) {
        return choice;
    }
    const QString folder = dialog.selectedFolder();
    const bool remove = dialog.DeleteCheckBox->isChecked();
    if (preset) {
        DeleteInputs = remove;
        CurrentSettings.CipherFormat = dialog.chosenFormat();
    }
    // No entry selected (the user cleared it): nothing to write into.
    if (folder.isEmpty()) {
        return choice;
    }
    choice.confirmed = true;
    choice.folder = paths::withTrailingSeparator(folder);
    choice.deleteInputs = remove;
    choice.format = CurrentSettings.CipherFormat;
    return choice;
}
