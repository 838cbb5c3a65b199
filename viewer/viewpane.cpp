#include "viewer/viewpane.h"

#include "lib/view/earlydecode.h"

#include "controls/timage.h"
#include "lib/view/backgrounddecode.h"
#include "lib/view/filekind.h"
#include "lib/view/fitting.h"
#include "platform/codepage/codepage.h"
#include "platform/rtf/rtfreader.h"
#include "platform/secrettext.h"
#include "resources/displayname.h"
#include "resources/strings.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

QString readError(const QFile& file)
{
    return LoadStr(Msg::UnableToRead).arg(displayName(file.fileName()), file.errorString());
}

// Text as the platform reads it: byte-order marks first, then UTF-8 when the
// bytes are valid UTF-8, else the Windows code page of the original files.
// Works on views so that no copy of the bytes is made: they may be deciphered
// plaintext, which is wiped once shown.
QString decodeText(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return QString::fromUtf8(bytes.sliced(3));
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return decoder(bytes.sliced(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    wipeText(text);
    return codepage::fromWindows1252(QByteArray::fromRawData(bytes.data(), bytes.size()));
}

// A line of millions of characters (a file that is not text) takes the memo
// many seconds to lay out; such lines are broken for the display.
QString breakLongLines(const QString& text, qsizetype longest)
{
    qsizetype run = 0;
    bool needed = false;
    for (const QChar c : text) {
        run = c == u'\n' ? 0 : run + 1;
        if (run > longest) {
            needed = true;
            break;
        }
    }
    if (!needed) {
        return text;
    }
    QString out;
    out.reserve(text.size() + text.size() / longest + 1);
    run = 0;
    for (const QChar c : text) {
        if (c == u'\n') {
            run = 0;
        } else if (++run > longest) {
            out.append(u'\n');
            run = 1;
        }
        out.append(c);
    }
    return out;
}

} // namespace

TViewPane::TViewPane(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Panel2"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setLineWidth(2);

    Image1 = new TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(2, 2);
    Image1->hide();
    Image1->installEventFilter(this);

    HScrollBar = new QScrollBar(Qt::Horizontal, this);
    HScrollBar->setObjectName(QStringLiteral("HScrollBar"));
    VScrollBar = new QScrollBar(Qt::Vertical, this);
    VScrollBar->setObjectName(QStringLiteral("VScrollBar"));
    for (QScrollBar* bar : {HScrollBar, VScrollBar}) {
        bar->setRange(0, 0);
    }
    connect(HScrollBar, &QScrollBar::valueChanged, this, [this] { HScrollBarChange(); });
    connect(VScrollBar, &QScrollBar::valueChanged, this, [this] { VScrollBarChange(); });
}

QPlainTextEdit* TViewPane::Memo1()
{
    if (m_memo == nullptr) {
        m_memo = new QPlainTextEdit(this);
        m_memo->setObjectName(QStringLiteral("Memo1"));
        m_memo->setReadOnly(true);
        m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QFont mono(QStringLiteral("Courier New"));
        mono.setStyleHint(QFont::Monospace);
        m_memo->setFont(mono);
        m_memo->hide();
        m_memo->setGeometry(fillArea());
        // Below the scroll bars, as when it was made first.
        m_memo->lower();
    }
    return m_memo;
}

QTextEdit* TViewPane::RichEdit1()
{
    if (m_richEdit == nullptr) {
        m_richEdit = new QTextEdit(this);
        m_richEdit->setObjectName(QStringLiteral("RichEdit1"));
        m_richEdit->setReadOnly(true);
        m_richEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_richEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_richEdit->hide();
        m_richEdit->setGeometry(fillArea());
        m_richEdit->lower();
    }
    return m_richEdit;
}

void TViewPane::buildTextViews()
{
    Memo1();
    RichEdit1();
}

bool TViewPane::event(QEvent* e)
{
    const bool handled = QFrame::event(e);
    if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest) {
        layoutChildren();
    }
    return handled;
}

bool TViewPane::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Image1 && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) {
        clipPicture();
    }
    return QFrame::eventFilter(watched, e);
}

void TViewPane::clipPicture()
{
    if (HScrollBar == nullptr || VScrollBar == nullptr) {
        return;   // still being built
    }
    const QRect visible = fillArea().translated(-Image1->pos()).intersected(Image1->rect());
    if (visible == Image1->rect()) {
        Image1->clearMask();
    } else {
        // An empty mask would mean no mask at all.
        Image1->setMask(visible.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(visible));
    }
}

QSize TViewPane::devicePixels(QSize logical) const
{
    const qreal ratio = devicePixelRatioF();
    return {int(logical.width() * ratio), int(logical.height() * ratio)};
}

QRect TViewPane::fillArea() const
{
    QRect fill = contentsRect();
    if (!HScrollBar->isHidden()) {
        fill.setBottom(fill.bottom() - HScrollBar->sizeHint().height());
    }
    if (!VScrollBar->isHidden()) {
        fill.setRight(fill.right() - VScrollBar->sizeHint().width());
    }
    return fill;
}

// The scroll bars run along the bottom and right edges when shown; the memo
// and rich edit fill what is left.
void TViewPane::layoutChildren()
{
    const QRect area = contentsRect();
    const QRect fill = fillArea();
    const bool hShown = !HScrollBar->isHidden();
    const bool vShown = !VScrollBar->isHidden();
    if (hShown) {
        HScrollBar->setGeometry(area.left(), fill.bottom() + 1, fill.width(), area.bottom() - fill.bottom());
    }
    if (vShown) {
        VScrollBar->setGeometry(fill.right() + 1, area.top(), area.right() - fill.right(), fill.height());
    }
    for (QWidget* text : {static_cast<QWidget*>(m_memo), static_cast<QWidget*>(m_richEdit)}) {
        if (text != nullptr) {
            text->setGeometry(fill);
        }
    }
    HScrollBar->raise();
    VScrollBar->raise();
    clipPicture();
}

void TViewPane::showOnly(QWidget* view)
{
    if (view != Image1) {
        dropRequest();
        m_decoder.close();
    }
    for (QWidget* w : {static_cast<QWidget*>(Image1), static_cast<QWidget*>(m_memo), static_cast<QWidget*>(m_richEdit)}) {
        if (w != nullptr) {
            w->setVisible(w == view);
        }
    }
    // A hidden view keeps nothing of the file it showed: it may have been
    // deciphered plaintext.
    if (m_memo != nullptr && view != m_memo && !m_memo->document()->isEmpty()) {
        m_memo->clear();
    }
    if (m_richEdit != nullptr && view != m_richEdit && !m_richEdit->document()->isEmpty()) {
        m_richEdit->clear();
    }
}

QString TViewPane::showText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showTextBytes({}, false);
        return readError(file);
    }
    QByteArray bytes = file.read(kTextLimit);
    const bool cut = !file.atEnd();
    if (file.error() != QFileDevice::NoError) {
        showTextBytes({}, false);
        return readError(file);
    }
    showTextBytes(bytes, cut);
    return {};
}

void TViewPane::showTextBytes(QByteArrayView bytes, bool cut)
{
    showOnly(Memo1());
    HScrollBar->hide();
    VScrollBar->hide();
    layoutChildren();
    QString text = decodeText(bytes);
    // A file that is not text holds zero bytes, which the memo cannot show.
    text.replace(QChar(u'\0'), QChar(0xFFFD));
    QString broken = breakLongLines(text, kLongestLine);
    if (broken.constData() != text.constData()) {
        wipeText(text);
    }
    if (cut) {
        broken += LoadStr(Msg::TextCut).arg(kTextLimit >> 20);
    }
    Memo1()->setPlainText(broken);
    wipeText(broken);
    wipeText(text);
}

QString TViewPane::showRichText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showRichTextBytes({});
        return readError(file);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        showRichTextBytes({});
        return readError(file);
    }
    showRichTextBytes(bytes);
    return {};
}

void TViewPane::showRichTextBytes(QByteArrayView bytes)
{
    showOnly(RichEdit1());
    HScrollBar->hide();
    VScrollBar->hide();
    layoutChildren();
    // A fresh document, handed over whole: reading into a laid-out one is
    // slow. The edit does not own a document it is given, so the one it
    // showed before is deleted here; kept, every shown file's text would
    // stay in memory until the program ends.
    auto* document = new QTextDocument(m_richEdit);
    RtfReader::read(bytes, *document);
    // The edit's own first document is its to delete, and it does so here.
    QTextDocument* shown = m_richEdit->document();
    const bool ours = shown->parent() == m_richEdit;
    m_richEdit->setDocument(document);
    if (ours) {
        delete shown;
    }
}

TViewPane::PictureResult TViewPane::showPicture(const QString& path, bool stretch, bool aspect,
                                                const std::function<void()>& swapped)
{
    return placePicture([&] { return m_decoder.open(path); }, path, stretch, aspect, swapped);
}

TViewPane::PictureResult TViewPane::showPictureBytes(const QByteArray& bytes, PictureFormat format, bool stretch,
                                                     bool aspect, const std::function<void()>& swapped)
{
    return placePicture([&] { return m_decoder.open(bytes, format); }, QString(), stretch, aspect, swapped);
}

std::optional<SlidePrefetcher::Picture> TViewPane::takeDecodedAhead(const QString& path, bool stretch, bool aspect)
{
    if (m_prefetch == nullptr) {
        return std::nullopt;
    }
    return m_prefetch->take(prefetchRequest(path, stretch, aspect));
}

TViewPane::PictureResult TViewPane::showDecoded(const SlidePrefetcher::Picture& picture, bool stretch, bool aspect,
                                                const std::function<void()>& swapped)
{
    return placePicture({}, QString(), stretch, aspect, swapped, &picture);
}

TViewPane::PictureResult TViewPane::placePicture(const std::function<PictureStatus()>& open, const QString& path,
                                                 bool stretch, bool aspect,
                                                 const std::function<void()>& swapped,
                                                 const SlidePrefetcher::Picture* ready)
{
    PictureResult result;
    const std::optional<QSize> display = preparePicture(open, stretch, aspect, swapped, result, ready);
    if (!display) {
        return result;
    }
    if (ready != nullptr) {
        const QSize shown = stretch ? *display : ready->natural;
        if (ready->image.size() != shown) {
            result.detail = QStringLiteral("decoded for another pane size");
            return result;
        }
        m_decoder.releaseBuffers();
        placeDecoded(ready->image, shown, stretch);
        result.loaded = true;
        return result;
    }
    return decodePicture(path, stretch, aspect, *display);
}

std::optional<QSize> TViewPane::preparePicture(const std::function<PictureStatus()>& open, bool stretch, bool aspect,
                                               const std::function<void()>& swapped, PictureResult& result,
                                               const SlidePrefetcher::Picture* ready)
{
    dropRequest();
    showOnly(Image1);
    ResetImage();
    Image1->setStretch(false);
    Image1->setAutoSize(true);

    if (ready == nullptr) {
        const PictureStatus opened = open();
        if (!opened.ok()) {
            result.detail = opened.detail;
            return std::nullopt;
        }
    } else {
        // Already decoded: nothing of the decoder's is needed.
        m_decoder.close();
    }
    const QSize natural = ready != nullptr ? ready->natural : m_decoder.naturalSize();
    QSize display;
    if (stretch) {
        HScrollBar->hide();
        VScrollBar->hide();
        layoutChildren();
        const QRect fill = fillArea();
        // Fitted to the device's pixels: on a scaled display the picture is
        // decoded for as many pixels as it covers there.
        display = fitting::fitPicture(devicePixels(fill.size()), natural, aspect);
        if (display.isEmpty()) {
            m_decoder.close();
            result.detail = LoadStr(Msg::PictureNoArea);
            return std::nullopt;
        }
        Image1->setAutoSize(false);
        Image1->setStretch(true);
        Image1->setGeometry(QRect(fill.topLeft(), Image1->logicalSize(display)));
    }
    // The old pixels go now: nothing stale shows while the new ones decode,
    // and the decoder can reuse their buffer.
    Image1->setPicture(QImage(), stretch ? display : natural);
    if (!stretch) {
        // The control has the new picture's size now: the scroll ranges
        // follow it, whichever way its pixels arrive.
        ResetImage();
    }
    if (swapped) {
        swapped();
    }
    return display;
}

TViewPane::PictureResult TViewPane::decodePicture(const QString& path, bool stretch, bool aspect, QSize display)
{
    PictureResult result;
    const QSize natural = m_decoder.naturalSize();
    ++m_decodes;
    // A slide decoded ahead needs no decoding now; pictures from memory
    // come decoded ahead through showDecoded.
    if (m_prefetch != nullptr && !path.isEmpty()) {
        auto ahead = m_prefetch->take(prefetchRequest(path, stretch, aspect));
        if (ahead && ahead->natural == natural && ahead->image.size() == (stretch ? display : natural)) {
            // Only the picture shown and the one decoded ahead hold memory.
            m_decoder.close();
            m_decoder.releaseBuffers();
            placeDecoded(ahead->image, stretch ? display : natural, stretch);
            result.loaded = true;
            return result;
        }
    }
    if (placeEarly(path, stretch, display)) {
        result.loaded = true;
        return result;
    }
    // Progressive drawing while a large picture decodes, at most every 80 ms;
    // the pixels belong to the decoder and are drawn, never kept.
    QElapsedTimer sinceDrawn;
    sinceDrawn.start();
    const ProgressCallback progress = [&](const QImage& soFar, const DecodeProgress&) {
        if (sinceDrawn.elapsed() >= 80 && Image1->isVisible() && Image1->updatesEnabled()) {
            Image1->drawPartial(soFar);
            sinceDrawn.restart();
        }
    };
    DecodedPicture decoded = m_decoder.decode(display, progress);
    m_decoder.close();
    if (!decoded.ok()) {
        Image1->clearPicture();
        result.detail = decoded.status.detail;
        return result;
    }
    placeDecoded(decoded.image, stretch ? display : natural, stretch);
    result.loaded = true;
    return result;
}

void TViewPane::placeDecoded(const QImage& pixels, QSize shown, bool stretch)
{
    Image1->setPicture(pixels, shown);
    // At natural size the picture scrolls.
    if (!stretch) {
        HScrollBar->show();
        VScrollBar->show();
        layoutChildren();
    }
}

void TViewPane::ResetImage()
{
    HScrollStep = 8;
    VScrollStep = 8;
    if (!Image1->hasPicture()) {
        return;
    }
    Image1->move(2, 2);
    HScrollBar->setMinimum(0);
    VScrollBar->setMinimum(0);
    HScrollBar->setValue(0);
    VScrollBar->setValue(0);
    SetScrollRanges();
    HScrollBar->setPageStep(fitting::scrollPageStep(HScrollBar->maximum(), HScrollStep));
    VScrollBar->setPageStep(fitting::scrollPageStep(VScrollBar->maximum(), VScrollStep));
    HScrollBar->show();
    VScrollBar->show();
    layoutChildren();
}

void TViewPane::SetScrollRanges()
{
    HScrollBar->setMaximum(fitting::scrollMaximum(Image1->width(), HScrollStep));
    VScrollBar->setMaximum(fitting::scrollMaximum(Image1->height(), VScrollStep));
}

void TViewPane::HScrollBarChange()
{
    Image1->move(-HScrollStep * HScrollBar->value(), Image1->y());
}

void TViewPane::VScrollBarChange()
{
    Image1->move(Image1->x(), -VScrollStep * VScrollBar->value());
}

SlidePrefetcher::Request TViewPane::prefetchRequest(const QString& path, bool stretch, bool aspect) const
{
    // Fitted pictures fill the pane without scroll bars.
    return {QFileInfo(path).absoluteFilePath(), stretch, stretch && aspect,
            stretch ? devicePixels(contentsRect().size()) : QSize(), fileKindOf(path) == fkEncrypted};
}

void TViewPane::clearAll()
{
    dropRequest();
    m_decoder.close();
    Image1->clearPicture();
    m_decoder.releaseBuffers();
    if (m_prefetch != nullptr) {
        m_prefetch->clear();
    }
    if (m_memo != nullptr) {
        m_memo->clear();
    }
    if (m_richEdit != nullptr) {
        m_richEdit->clear();
    }
}
