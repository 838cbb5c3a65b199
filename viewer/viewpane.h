#pragma once

#include "lib/view/filekind.h"
#include "lib/view/slideprefetch.h"
#include "platform/picture/picturedecoder.h"

#include <QByteArrayView>
#include <QFrame>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BackgroundDecode;
class EarlyDecode;
class QPlainTextEdit;
class QScrollBar;
class QTextEdit;
class TImage;

// The view pane: a picture, plain text or rich text, with the scroll bars of
// a picture shown at natural size. The main window and `vlm render` show
// files through it, so both show the same thing.
class TViewPane : public QFrame {
    Q_OBJECT

public:
    explicit TViewPane(QWidget* parent = nullptr);
    ~TViewPane() override;

    TImage* Image1 = nullptr;
    // The text views are made when first wanted, or by buildTextViews():
    // the window's first frame shows neither.
    QPlainTextEdit* Memo1();
    QTextEdit* RichEdit1();
    void buildTextViews();
    QScrollBar* HScrollBar = nullptr;
    QScrollBar* VScrollBar = nullptr;
    int HScrollStep = 8;
    int VScrollStep = 8;

    // Plain text into Memo1: UTF-8 when valid (a UTF-8 or UTF-16 byte-order
    // mark honoured), else Windows-1252. Returns an error text when the file
    // cannot be read; the memo is then left empty.
    QString showText(const QString& path);
    // The same for bytes in memory (cut: they are only the file's beginning).
    // No copy of the bytes is kept.
    void showTextBytes(QByteArrayView bytes, bool cut);
    // Rich text into RichEdit1 through the RTF reader.
    QString showRichText(const QString& path);
    void showRichTextBytes(QByteArrayView bytes);

    struct PictureResult {
        bool loaded = false;   // false: the picture could not be loaded
        QString detail;        // the decoder's words, for diagnostics
    };
    // The picture steps between the two halves of the drawing freeze: swap
    // the controls, reset the old picture's placement, load, then fit to the
    // pane or show at natural size with scroll bars.
    // swapped runs once the controls are in place, before the pixels decode
    // (the window lifts its drawing freeze there, so the picture can draw
    // while it decodes).
    PictureResult showPicture(const QString& path, bool stretch, bool aspect,
                              const std::function<void()>& swapped = {});
    // The same for a picture in memory, decoded as the given format. The
    // decoder lets go of the data before this returns.
    PictureResult showPictureBytes(const QByteArray& bytes, PictureFormat format, bool stretch, bool aspect,
                                   const std::function<void()>& swapped = {});

    // The same steps as showPicture up to the pixels, which are decoded
    // once the event loop is reached, and only for the latest request: a
    // picture replaced before then is never decoded. A large JPEG at its
    // natural size shows the part in view first and decodes the whole on
    // a thread. loaded: the file opened; pictureFailed tells of a decode
    // that fails later.
    PictureResult requestPicture(const QString& path, bool stretch, bool aspect,
                                 const std::function<void()>& swapped = {});
    // The requested picture's pixels now, for whoever needs them at once.
    void finishPicture();
    // The requested picture placed now if it was decoded early and that
    // decode has ended: the window's first frame can then show it.
    // Otherwise the request is left for the event loop.
    void placeEarlyRequest();
    // Decodes run, for tests.
    int picturesDecoded() const { return m_decodes; }

    void ResetImage();
    void SetScrollRanges();
    void HScrollBarChange();
    void VScrollBarChange();
    // Empties all three views without hiding them.
    void clearAll();

    // The area that the memo, the rich edit and a fitted picture fill.
    QRect fillArea() const;
    // So many logical pixels in the device's pixels (a scaled display has
    // more of them).
    QSize devicePixels(QSize logical) const;
    void layoutChildren();

    PictureDecoder& decoder() { return m_decoder; }

    // Pictures decoded ahead (by a slide show) are taken from here when they
    // match what showPicture would decode; nullptr turns it off.
    void setPrefetcher(SlidePrefetcher* prefetch) { m_prefetch = prefetch; }
    // A picture decoded early (the one named on the command line): shown
    // fitted instead of decoding its file again, if the file is the same.
    void setEarlyDecode(std::unique_ptr<EarlyDecode> early);
    bool earlyDecodePending() const { return m_early != nullptr; }
    // Once the window is laid out: the early picture is fitted to the fill
    // area beside the main thread, while the start-up goes on.
    void aimEarly(bool aspect);
    SlidePrefetcher::Request prefetchRequest(const QString& path, bool stretch, bool aspect) const;
    // The picture decoded ahead for an enciphered file, if one waits for
    // exactly this file and these settings; an enciphered picture is not
    // opened before it is deciphered, so this is asked first.
    std::optional<SlidePrefetcher::Picture> takeDecodedAhead(const QString& path, bool stretch, bool aspect);
    // Places a picture decoded ahead as showPicture would place it; not
    // loaded when it no longer fits the pane as it is now.
    PictureResult showDecoded(const SlidePrefetcher::Picture& picture, bool stretch, bool aspect,
                              const std::function<void()>& swapped = {});

    static constexpr qint64 kTextLimit = TextViewLimit;
    // Longer lines are broken for the display.
    static constexpr qsizetype kLongestLine = 4096;

signals:
    void pictureFailed(const QString& detail);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPlainTextEdit* m_memo = nullptr;
    QTextEdit* m_richEdit = nullptr;
    void showOnly(QWidget* view);
    // The picture is seen only in the fill area: never over the frame, the
    // scroll bars or the corner between them.
    void clipPicture();
    PictureResult placePicture(const std::function<PictureStatus()>& open, const QString& path, bool stretch, bool aspect,
                               const std::function<void()>& swapped, const SlidePrefetcher::Picture* ready = nullptr);
    // The steps before the pixels; the display size (empty at natural
    // size), or nothing when the picture cannot be shown. A picture
    // decoded ahead needs no decoder.
    std::optional<QSize> preparePicture(const std::function<PictureStatus()>& open, bool stretch, bool aspect,
                                        const std::function<void()>& swapped, PictureResult& result,
                                        const SlidePrefetcher::Picture* ready = nullptr);
    PictureResult decodePicture(const QString& path, bool stretch, bool aspect, QSize display);
    // Forgets a requested picture not decoded yet, stopping its decode.
    void dropRequest();
    void runRequest();
    bool startInParts();
    void backgroundAdvanced(quint64 generation);
    void finishBackground();
    // The decoded pixels into the picture control, with scroll bars when
    // the picture is shown at natural size.
    void placeDecoded(const QImage& pixels, QSize shown, bool stretch);
    std::optional<QImage> takeEarly(const QString& path, bool stretch, QSize display);
    // The picture decoded early placed at display, if it is path's.
    bool placeEarly(const QString& path, bool stretch, QSize display);

    PictureDecoder m_decoder;
    SlidePrefetcher* m_prefetch = nullptr;

    struct Request {
        QString path;
        bool stretch = false;
        bool aspect = true;
        QSize display;
    };
    std::optional<Request> m_request;
    bool m_requestPosted = false;
    std::unique_ptr<BackgroundDecode> m_background;
    std::unique_ptr<EarlyDecode> m_early;
    quint64 m_generation = 0;
    int m_decodes = 0;
};
