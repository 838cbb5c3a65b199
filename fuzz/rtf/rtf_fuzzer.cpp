// Feeds arbitrary bytes to the RTF reader and lays the result out, as the
// view would.
#include "platform/rtf/rtfreader.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Fontconfig keeps its caches until the process ends; that is not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTextDocument document;
    document.setTextWidth(400);
    RtfReader::read(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                    document);
    document.documentLayout()->documentSize();
    document.toPlainText();
    return 0;
}
