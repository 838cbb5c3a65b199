#pragma once

#include <QByteArray>
#include <QString>
#include <QTextCharFormat>
#include <QTextDocument>

#include <memory>

// Small helpers for the RTF reader tests.
namespace rtftest {

// Reads data into a new document; ok receives the reader's result.
std::unique_ptr<QTextDocument> load(const QByteArray& data, bool* ok = nullptr);

// Format of the character at the first occurrence of needle in the document
// (tables included). Fails the test when the text is missing.
QTextCharFormat formatOf(const QTextDocument& document, const QString& needle);

// Block format of the paragraph holding needle.
QTextBlockFormat blockFormatOf(const QTextDocument& document, const QString& needle);

// A document wrapped around a body: font 0 Arial, font 1 Symbol, colours red,
// green and blue as 1, 2 and 3.
QByteArray wrap(const QByteArray& body);

} // namespace rtftest
