#pragma once

#include "platform/metafile/gdiobjects.h"

#include <QByteArray>
#include <QString>

namespace metafile {

// The Symbol face's character for one of its one-byte codes.
QChar symbolChar(unsigned char code);
// Bytes of text in the Symbol face as the characters they stand for.
QString decodeSymbol(const QByteArray& bytes);
bool isSymbolFace(const GdiFont& font);
// Wide text in the Symbol face comes as the face's codes moved into the
// private use area (U+F020 to U+F0FF), which no other face draws: true
// when the text holds such codes.
bool hasSymbolPrivateUse(const QString& text);
// Those codes replaced, one UTF-16 unit for one, by the characters they
// stand for.
void mapSymbolPrivateUse(QString& text);

} // namespace metafile
