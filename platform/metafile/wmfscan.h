#pragma once

#include "platform/metafile/metafileformat.h"

#include <QByteArray>
#include <QRect>

#include <optional>
#include <vector>

// What a Windows Metafile's records say about the picture as a whole,
// found before it is played.
namespace metafile {

// The box that the coordinates of the drawing records span, in logical
// units (right and bottom are the largest coordinates used); nothing when
// no record draws at a stated place.
std::optional<QRect> wmfDrawingBounds(const QByteArray& data, const std::vector<Record>& records);

// The enhanced metafile that word processors carry in a WMF's comment
// escapes, one piece per record. Given only when the pieces add up to the
// whole that each of them states: the same count and total in every piece,
// each piece's size inside its record, and the bytes left after each piece
// agreeing with the pieces before it.
std::optional<QByteArray> wmfEmbeddedEmf(const QByteArray& data, const std::vector<Record>& records);

} // namespace metafile
