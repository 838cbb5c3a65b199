// The view pane's pictures decoded once the event loop is reached: only the
// latest of several requests in a row is decoded, and a large JPEG at its
// natural size shows the part in view before the whole of it is decoded.
#include "viewer/viewpane.h"

#include "controls/timage.h"
#include "lib/view/backgrounddecode.h"
#include "lib/view/earlydecode.h"

#include <QScrollBar>

#include <utility>

namespace {

// Smaller pictures decode whole as quickly as in parts.
constexpr qint64 kPartsAbovePixels = 4'000'000;

} // namespace

TViewPane::~TViewPane()
{
    // The decoding thread stops before the pane that it posts to goes.
    m_background.reset();
}

void TViewPane::setEarlyDecode(std::unique_ptr<EarlyDecode> early)
{
    m_early = std::move(early);
}

std::optional<QImage> TViewPane::takeEarly(const QString& path, bool stretch, QSize display)
{
    // Only the file decoded early takes it (or drops it, shown at its
    // natural size); others leave it for when that file comes.
    if (!m_early || path.isEmpty() || !m_early->decodes(path)) {
        return std::nullopt;
    }
    const std::unique_ptr<EarlyDecode> early = std::move(m_early);
    if (!stretch) {
        return std::nullopt;
    }
    return early->take(path, m_decoder.naturalSize(), display);
}

void TViewPane::aimEarly(bool aspect)
{
    if (m_early) {
        // A fitted picture has no scroll bars beside it.
        m_early->aim(devicePixels(contentsRect().size()), aspect);
    }
}

void TViewPane::placeEarlyRequest()
{
    if (m_request && m_early && m_early->finished() &&
        placeEarly(m_request->path, m_request->stretch, m_request->display)) {
        m_request.reset();
        ++m_decodes;
    }
}

bool TViewPane::placeEarly(const QString& path, bool stretch, QSize display)
{
    std::optional<QImage> early = takeEarly(path, stretch, display);
    if (!early) {
        return false;
    }
    m_decoder.close();
    placeDecoded(*early, display, true);
    return true;
}

TViewPane::PictureResult TViewPane::requestPicture(const QString& path, bool stretch, bool aspect,
                                                   const std::function<void()>& swapped)
{
    PictureResult result;
    const std::optional<QSize> display =
        preparePicture([&] { return m_decoder.open(path); }, stretch, aspect, swapped, result);
    if (!display) {
        return result;
    }
    m_request = Request{path, stretch, aspect, *display};
    if (!m_requestPosted) {
        m_requestPosted = true;
        QMetaObject::invokeMethod(this, [this] { runRequest(); }, Qt::QueuedConnection);
    }
    result.loaded = true;
    return result;
}

void TViewPane::runRequest()
{
    m_requestPosted = false;
    if (!m_request) {
        return;
    }
    const Request request = *std::exchange(m_request, std::nullopt);
    if (!request.stretch && startInParts()) {
        return;
    }
    const PictureResult result = decodePicture(request.path, request.stretch, request.aspect, request.display);
    if (!result.loaded) {
        emit pictureFailed(result.detail);
    }
}

void TViewPane::finishPicture()
{
    if (m_request) {
        const Request request = *std::exchange(m_request, std::nullopt);
        const PictureResult result = decodePicture(request.path, request.stretch, request.aspect, request.display);
        if (!result.loaded) {
            emit pictureFailed(result.detail);
        }
    }
    if (m_background) {
        finishBackground();
    }
}

void TViewPane::dropRequest()
{
    m_request.reset();
    ++m_generation;
    m_background.reset();
}

// The part in view now, then the whole on a thread; false when the picture
// is better decoded whole at once.
bool TViewPane::startInParts()
{
    const QSize natural = m_decoder.naturalSize();
    if (m_decoder.format() != PictureFormat::Jpeg || qint64(natural.width()) * natural.height() < kPartsAbovePixels) {
        return false;
    }
    // A slide decoded ahead is handed over whole.
    if (m_prefetch != nullptr) {
        return false;
    }
    HScrollBar->show();
    VScrollBar->show();
    layoutChildren();
    // The part in view, in the picture's pixels.
    const QRect seen = fillArea().translated(-Image1->pos());
    const qreal ratio = devicePixelRatioF();
    const QRect inView = QRectF(QPointF(seen.topLeft()) * ratio, QSizeF(seen.size()) * ratio)
                             .toAlignedRect()
                             .intersected(QRect(QPoint(0, 0), natural));
    const JpegRegion part = m_decoder.decodeRegion(inView);
    if (part.pixels.isNull()) {
        return false;
    }
    ++m_decodes;
    Image1->setPreview(part.pixels, part.placed);
    const quint64 generation = ++m_generation;
    m_background = std::make_unique<BackgroundDecode>(m_decoder, [this, generation] {
        QMetaObject::invokeMethod(this, [this, generation] { backgroundAdvanced(generation); }, Qt::QueuedConnection);
    });
    return true;
}

void TViewPane::backgroundAdvanced(quint64 generation)
{
    if (!m_background || generation != m_generation) {
        return;
    }
    if (m_background->finished()) {
        finishBackground();
        return;
    }
    Image1->setGrowing(m_background->buffer(), m_background->done());
}

void TViewPane::finishBackground()
{
    const DecodedPicture decoded = m_background->take();
    m_background.reset();
    m_decoder.close();
    if (!decoded.ok()) {
        Image1->clearPicture();
        emit pictureFailed(decoded.status.detail);
        return;
    }
    placeDecoded(decoded.image, decoded.image.size(), false);
}
