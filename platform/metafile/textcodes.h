#pragma once

#include "platform/metafile/gdiobjects.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace metafile {

// The pictographic faces whose codes stand for Unicode characters: their
// glyphs are found by the font's own codes, not by letters.
enum class SymbolFace { None, Symbol, Wingdings, Wingdings2, Wingdings3, Webdings };

SymbolFace symbolFaceOf(const GdiFont& font);
bool isSymbolFace(const GdiFont& font);

// The Symbol face's character for one of its one-byte codes.
QChar symbolChar(unsigned char code);
// Bytes of text in a symbol face as the characters they stand for, one
// character (one or two UTF-16 units) for one byte; codes the face leaves
// empty become spaces.
QString decodeSymbolFace(SymbolFace face, const QByteArray& bytes);
// How many characters the text holds, a surrogate pair counting once.
qsizetype characterCount(const QString& text);
// Advances given one per character made one per UTF-16 unit: the second
// unit of a pair advances nothing.
void spreadAdvancesOverUnits(const QString& text, std::vector<qreal>& dx);
// Wide text in a symbol face comes as the face's codes moved into the
// private use area (U+F020 to U+F0FF), which no other face draws: true
// when the text holds such codes.
bool hasSymbolPrivateUse(const QString& text);
// The text with those codes replaced by the characters they stand for. A
// code's advance (dx, per UTF-16 unit, may be empty) goes with it: a
// character of two units takes it on its first unit and nothing on its
// second. Codes the face leaves empty become spaces.
void mapSymbolPrivateUse(SymbolFace face, const QString& text, const std::vector<qreal>& dx, QString& mappedText,
                         std::vector<qreal>& mappedDx);

} // namespace metafile
