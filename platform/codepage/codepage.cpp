#include "platform/codepage/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace codepage {

namespace {

// Qt reaches this code page through ICU.
constexpr const char* kCodePage = "windows-1252";

} // namespace

std::optional<QByteArray> toWindows1252(const QString& text)
{
    QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) {
        return std::nullopt;
    }
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) {
        return std::nullopt;
    }
    return bytes;
}

QString fromWindows1252(const QByteArray& bytes)
{
    QStringDecoder decoder(kCodePage, QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        return QString::fromLatin1(bytes);
    }
    return decoder.decode(bytes);
}

} // namespace codepage
