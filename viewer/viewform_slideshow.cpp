// The slide show: start, tick, stop, pause and resume, and the main window's
// keys and mouse press, which it sees before the focused control does.
#include "viewer/viewform.h"

#include "base/wipe.h"
#include "controls/atstatusbar.h"
#include "lib/view/agekeysahead.h"
#include "lib/view/encipheredview.h"
#include "lib/view/slideprefetch.h"
#include "lib/view/slideshow.h"
#include "platform/codepage/codepage.h"
#include "platform/secrettext.h"
#include "platform/widgets/directorylistbox.h"
#include "platform/widgets/filelistbox.h"
#include "resources/constants.h"
#include "resources/displayname.h"
#include "resources/strings.h"
#include "viewer/viewpane.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Marks a tick in progress for as long as it runs, on every way out.
class TickGuard {
public:
    explicit TickGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    TickGuard(const TickGuard&) = delete;
    TickGuard& operator=(const TickGuard&) = delete;
    ~TickGuard() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

slideshow::Selected TViewForm::selectedItems() const
{
    return [list = FileListBox1](int i) { return list->selected(i); };
}

void TViewForm::showSlide(int index)
{
    ShowFile(FileListBox1->item(index));
    // Decoded now, before the next one is asked for ahead.
    Panel2->finishPicture();
    SlideIndex = index + 1;
    prefetchNext();
}

void TViewForm::prefetchNext()
{
    // The file the next tick will show, as the selection stands now; if the
    // selection changes meanwhile, the tick shows what it finds and the
    // picture decoded ahead is dropped.
    if (!DecodeAhead) {
        Panel2->setPrefetcher(nullptr);
        return;
    }
    if (!m_prefetch) {
        m_prefetch = std::make_unique<SlidePrefetcher>();
    }
    Panel2->setPrefetcher(m_prefetch.get());
    const std::vector<int> upcoming = slideshow::upcoming(SlideIndex, FileListBox1->count(), selectedItems(),
                                                          CurrentSettings.Loop, kAgeKeysAhead);
    deriveKeysAhead(upcoming);
    if (upcoming.empty()) {
        return;
    }
    const QString item = FileListBox1->item(upcoming.front());
    const TFileKind kind = FileKind(item);
    const TFileKind inner = kind == fkEncrypted ? FileKind(enciphered::temporaryName(item, QString())) : kind;
    if (inner != fkImage || !SlidePrefetcher::decodesAhead(item)) {
        return;
    }
    // An enciphered picture is deciphered ahead with the pass phrase of now.
    std::string key;
    std::string agePassPhrase;
    if (kind == fkEncrypted) {
        // A pass phrase outside Windows-1252 still opens age files.
        if (std::optional<QByteArray> bytes = codepage::toWindows1252(m_passPhrase)) {
            key.assign(bytes->constData(), std::size_t(bytes->size()));
            wipeBytes(*bytes);
        }
        agePassPhrase.assign(m_passPhraseUtf8.data(), m_passPhraseUtf8.size());
    }
    const bool stretch = CurrentSettings.Stretch;
    const bool aspect = CurrentSettings.Aspect;
    m_prefetch->request(Panel2->prefetchRequest(item, stretch, aspect), key, agePassPhrase, &m_ageKeys);
    secureWipe(key);
    secureWipe(agePassPhrase);
}

void TViewForm::deriveKeysAhead(const std::vector<int>& upcoming)
{
    // The age files among the slides to come, in the order the show reaches
    // them: their keys are derived on a thread of their own, a few slides
    // ahead, while the next slide is decoded ahead on another.
    QStringList aged;
    for (const int index : upcoming) {
        const QString item = FileListBox1->item(index);
        // By name: a ".kqf" file is not opened for this, even to look.
        if (item.endsWith(QLatin1String(kAgeExtension), Qt::CaseInsensitive)) {
            aged.append(item);
        }
    }
    if (aged.isEmpty()) {
        if (m_keysAhead) {
            m_keysAhead->clear();
        }
        return;
    }
    if (!m_keysAhead) {
        m_keysAhead = std::make_unique<AgeKeysAhead>(m_ageKeys);
    }
    m_keysAhead->want(aged, std::span(reinterpret_cast<const std::uint8_t*>(m_passPhraseUtf8.data()),
                                      m_passPhraseUtf8.size()));
}

void TViewForm::selectFirstItem()
{
    if (FileListBox1->count() > 0) {
        FileListBox1->setItemIndex(0);
        FileListBox1->setSelected(0, true);
    }
    ShowSelCount();
}

void TViewForm::SlideShowButtonClick()
{
    // The slide clock starts afresh at the first slide; the inactivity
    // clock waits while a show runs.
    Timer1.stop();
    Timer2.stop();
    SlideShowButtons(true);
    // With nothing selected the show ends as a pass does.
    const slideshow::Start start = slideshow::start(FileListBox1->count(), selectedItems());
    if (!start.show) {
        SlideIndex = 0;
        endShow();
        return;
    }
    // The first slide now, the rest at each tick.
    showSlide(start.index);
    Timer1.start();
}

void TViewForm::Timer1Timer()
{
    // A tick that arrives while an earlier one runs (an error message open,
    // the clock letting messages through) is dropped.
    if (m_inTick) {
        return;
    }
    const TickGuard guard(m_inTick);
    const bool loop = CurrentSettings.Loop;
    const slideshow::Tick tick = slideshow::tick(SlideIndex, FileListBox1->count(), selectedItems(), loop);
    switch (tick.kind) {
    case slideshow::Tick::Show:
        showSlide(tick.index);
        // Re-armed only when the display's error handling turned it off:
        // a running timer keeps its period.
        if (!Timer1.isActive()) {
            Timer1.start();
        }
        break;
    case slideshow::Tick::Restart:
        SlideIndex = 0;
        SlideShowButtonClick();
        break;
    case slideshow::Tick::End:
        SlideIndex = 0;
        endShow();
        break;
    }
}

void TViewForm::endShow()
{
    SlideShowButtons(false);
    UnSelAllButtonClick();
    ResetAll(true);
    selectFirstItem();
    StatusBar->setText(LoadStr(Msg::Completed));
}

void TViewForm::StopButtonClick()
{
    // During a batch, Stop belongs to the batch: it ends after the file in hand.
    if (m_batchRunning) {
        stopBatch();
        return;
    }
    ResetAll(true);
    UnSelAllButtonClick();
    SlideShowButtons(false);
    StatusBar->setText(LoadStr(Msg::Aborted));
    SlideShowButton->setEnabled(false);
    selectFirstItem();
}

void TViewForm::leaveShowCommands()
{
    // A show ended by another reset gives the commands back as they are
    // without a show, rather than leaving them off until Clear.
    if (!m_showCommands) {
        return;
    }
    SlideShowButtons(false);
    EnableSlideShow(false);
    StopButton->setEnabled(false);
    PrintButton->setEnabled(false);
}

bool TViewForm::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    const bool stopEnabled = StopButton->isEnabled();
    const slideshow::KeyEvent event{key, shift.testFlag(Qt::ShiftModifier), shift.testFlag(Qt::ControlModifier),
                                    shift.testFlag(Qt::AltModifier)};
    const slideshow::KeyAction action = slideshow::keyAction(event, FileListBox1->selCount() > 0, stopEnabled);
    if (m_batchRunning) {
        // A batch has Stop enabled for itself: Esc ends it, and no key may
        // resume a show or change the selection under it.
        switch (action) {
        case slideshow::KeyAction::None:
            return false;
        case slideshow::KeyAction::Abort:
            if (key == Qt::Key_Escape) {
                stopBatch();
            }
            return true;
        case slideshow::KeyAction::Help:
            HelpButtonClick();
            return true;
        case slideshow::KeyAction::PauseResume:
        case slideshow::KeyAction::SelectAll:
            return true;
        }
        return true;
    }
    switch (action) {
    case slideshow::KeyAction::None:
        return false;
    case slideshow::KeyAction::Abort:
        ResetAll(false);
        StatusBar->setText(LoadStr(Msg::Aborted));
        if (stopEnabled) {
            EnableSlideShow(true);
            SlideShowButtons(false);
        }
        FileListBox1->setFocus();
        return true;
    case slideshow::KeyAction::Help:
        HelpButtonClick();
        return true;
    case slideshow::KeyAction::PauseResume:
        if (slideshow::pauseStep(Timer1.isActive()) == slideshow::PauseStep::Pause) {
            Timer1.stop();
            StatusBar->setText(LoadStr(Msg::SlideShowPaused));
        } else {
            const int current = FileListBox1->itemIndex();
            const bool selected = current >= 0 && current < FileListBox1->count() && FileListBox1->selected(current);
            StatusBar->setText(LoadStr(Msg::StatusFile) + (selected ? displayName(FileListBox1->item(current)) : QString()));
            Timer1.start();
        }
        return true;
    case slideshow::KeyAction::SelectAll:
        if (FileListBox1->count() > 0) {
            DirectoryListBox1->setFocus();
            SelAllButtonClick();
        }
        return true;
    }
    return false;
}

void TViewForm::FormMouseDown(Qt::MouseButton button)
{
    // A batch reads the selection as it goes: a click clears nothing then.
    if (m_batchRunning || button != Qt::LeftButton || FileListBox1->selCount() == 0) {
        return;
    }
    const bool stopEnabled = StopButton->isEnabled();
    ResetAll(false);
    StatusBar->setText(LoadStr(Msg::Aborted));
    if (stopEnabled) {
        SlideShowButtons(false);
    }
    UnSelAllButtonClick();
    selectFirstItem();
    SlideIndex = 0;
}

bool TViewForm::previewKey(QObject* watched, QEvent* event)
{
    // The window previews every key meant for one of its controls. A key it
    // leaves alone changes nothing, so seeing it again as it passes up to a
    // parent control leaves it alone again.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == this) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (FormKeyDown(key->key(), key->modifiers())) {
                event->accept();
                return true;
            }
        }
    }
    return false;
}

void TViewForm::mousePressEvent(QMouseEvent* event)
{
    QMainWindow::mousePressEvent(event);
    // Only a press on the window's own surface, not one a control passed on.
    if (childAt(event->position().toPoint()) == nullptr) {
        FormMouseDown(event->button());
    }
}
