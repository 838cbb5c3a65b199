#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

// Helpers shared by the Qt test programs.
namespace testsupport {

// Folder of the shared corpus (read only), without a trailing separator.
QString corpusDir();

// Whole content of a file, or an empty array when it cannot be read.
QByteArray readFile(const QString& path);

// Writes data to path, creating folders; fails the current test on error.
void writeFile(const QString& path, const QByteArray& data);

// A picture of one colour, saved in format ("BMP", "JPG", ...).
QByteArray pictureBytes(QSize size, const char* format, QColor colour);

} // namespace testsupport

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
