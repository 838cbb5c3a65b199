/*
 * Loads bytes into a QTextDocument, as rich text through rtf::Interpreter if they begin with an
 * RTF header, else as plain text through decodePlain. RtfReader::read chooses between the two, and
 * plainText runs it on a document of its own and joins the blocks into one string. A false result
 * does not mean an empty document: plain text is inserted before read returns false.
 */
#include "platform/rtf/rtfreader.h"

#include "platform/rtf/rtfcodepage.h"
#include "platform/rtf/rtfinterpreter.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

bool looksLikeRtf(QByteArrayView data)
{
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) {
        ++i;
    }
    return data.sliced(i).startsWith("{\\rtf");
}

// Text that is not rich text after all is shown as it is: UTF-8 when it is
// valid UTF-8 (a byte-order mark honoured), else Windows-1252.
QString decodePlain(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF")) {
        data = data.sliced(3);
    } else if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(data.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        return utf16.decode(data.sliced(2));
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(data);
    // hasError() is meaningful only after the decoding, which happens when the result is turned
    // into the QString above.
    if (!utf8.hasError()) {
        return text;
    }
    text.clear();
    rtf::CodePageDecoder decoder;
    decoder.decode(1252, data, text);
    return text;
}

} // namespace

bool RtfReader::read(QByteArrayView data, QTextDocument& into, QString* error)
{
    if (!looksLikeRtf(data)) {
        QTextCursor cursor(&into);
        // A new cursor stands at the start of the document; moving it keeps existing text in
        // front.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(decodePlain(data));
        if (error) {
            *error = QStringLiteral("not rich text");
        }
        return false;
    }
    rtf::Interpreter interpreter(data, into);
    if (!interpreter.run()) {
        if (error) {
            *error = QStringLiteral("the rich text ends before all its groups are closed");
        }
        return false;
    }
    if (error) {
        error->clear();
    }
    return true;
}

QString RtfReader::plainText(QByteArrayView data)
{
    QTextDocument document;
    // The result is not used: input that is not RTF still leaves its text in the document.
    read(data, document);
    // Block by block rather than toPlainText(), which turns no-break spaces
    // into plain ones.
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) {
            text += u'\n';
        }
        text += block.text();
    }
    text.remove(QChar::ObjectReplacementCharacter);
    // U+2028 is what specialCharacter gives for \line, so a forced line break becomes a line feed
    // too.
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}
