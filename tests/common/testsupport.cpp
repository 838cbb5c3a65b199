/*
 * Gives the Qt tests a corpus path, whole-file reading and writing, and pictures encoded in
 * memory.
 */
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace testsupport {

QString corpusDir()
{
    return QDir::cleanPath(QStringLiteral(VELMORA_CORPUS_DIR));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray pictureBytes(QSize size, const char* format, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

} // namespace testsupport
