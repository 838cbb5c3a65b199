#pragma once

#include <QString>

// A file's name or path as it can be shown on one line: control characters
// (a new line, a tab, escape, ...) and the Unicode line and paragraph
// separators are written as escapes (\n, \t, \x1B, \u2028), so that a name
// never splits a status bar or message into lines nor moves its cursor.
// Everything else is left as it is.
QString displayName(const QString& name);
