/*
 * Loads RTF into a QTextDocument and looks up formats by text, so that tests can state their
 * checks in terms of what is shown.
 */
#include "rtftesthelpers.h"

#include "platform/rtf/rtfreader.h"

#include <QTextCursor>

#include <gtest/gtest.h>

namespace rtftest {

std::unique_ptr<QTextDocument> load(const QByteArray& data, bool* ok)
{
    auto document = std::make_unique<QTextDocument>();
    const bool result = RtfReader::read(data, *document);
    if (ok) {
        *ok = result;
    }
    return document;
}

QTextCharFormat formatOf(const QTextDocument& document, const QString& needle)
{
    const QTextCursor found = document.find(needle);
    // A missing needle fails the test but still returns a default format, so the caller runs on.
    // find() without flags ignores case.
    if (found.isNull()) {
        ADD_FAILURE() << "text not found: " << needle.toStdString();
        return {};
    }
    // The format of the character after selectionStart.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    // charFormat() describes the character before the cursor, hence the step past the first one.
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

QTextBlockFormat blockFormatOf(const QTextDocument& document, const QString& needle)
{
    const QTextCursor found = document.find(needle);
    if (found.isNull()) {
        ADD_FAILURE() << "text not found: " << needle.toStdString();
        return {};
    }
    return found.blockFormat();
}

QByteArray wrap(const QByteArray& body)
{
    // The space after \fs24 ends that control word, so body may begin with plain text.
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
           "{\\f1\\fnil\\fcharset2 Symbol;}{\\f2\\fnil\\fcharset204 Times;}}"
           "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue255;}"
           "\\pard\\f0\\fs24 "
        + body + "}";
}

} // namespace rtftest
