#pragma once

#include "lib/view/filekind.h"
#include "viewer/showfile.h"

#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;
class TViewPane;

namespace printjob {

// The printer, asked for only once there is something to print (the
// window's default printer may be missing, which is an error then).
using PrinterSource = std::function<QPrinter&()>;

// The memo's lines as they are printed: a text's final line end starts no
// empty line of its own; an empty memo has no lines.
QStringList memoLines(const QString& text);

// What the pane shows, printed as one job named after listPath; kind is the
// kind of the name it was shown under (viewing::Shown). Text prints the
// memo's lines, rich text the document the view holds, a picture its pixels
// or, when the pane holds it fitted (fewer pixels than it has), the picture
// decoded afresh at full quality from the file at source (an enciphered one
// deciphered again by decipher; an empty source: the pixels). Returns false
// when nothing is shown, printing nothing. Raises EPrintError when printing
// fails.
bool printShown(TViewPane& pane, TFileKind kind, const QString& listPath, const QString& source,
                const viewing::Decipher& decipher, const PrinterSource& printer);

} // namespace printjob
