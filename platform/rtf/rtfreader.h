#pragma once

#include <QByteArrayView>
#include <QString>

class QTextDocument;

// Reads rich text (RTF) as WordPad, Word, LibreOffice, TextEdit and other
// writers produce it into a QTextDocument, for the rich-text view, the pass
// phrase hints and printing.
class RtfReader {
public:
    // Appends what data holds to the end of into. Never throws: damaged or
    // hostile input shows whatever could be read, in time linear in its size.
    // Returns false, with a reason in error, when the data is not rich text
    // (it is then shown as plain text) or ends before its groups close.
    //
    // Reading into a document that a view already lays out is slow; read
    // into a fresh document and hand that to the view.
    static bool read(QByteArrayView data, QTextDocument& into, QString* error = nullptr);

    // The text a reader of the document sees: paragraphs and table cells
    // separated by line feeds, pictures left out.
    static QString plainText(QByteArrayView data);
};
