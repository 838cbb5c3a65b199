#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Windows-1252, the code page of the files and pass phrases made under
// Windows: the key bytes of a pass phrase are its encoding.
namespace codepage {

// The Windows-1252 bytes of a text, or nothing when a character has no
// code in it.
std::optional<QByteArray> toWindows1252(const QString& text);

// Every byte decodes (the five codes Windows leaves unassigned become the
// control characters of the same number, as under Windows).
QString fromWindows1252(const QByteArray& bytes);

} // namespace codepage
