#pragma once

#include <QString>

// The program's table of user messages, by entry number (1 to 18). Longer
// messages are joined from entries with kJoin between them.
QString LoadStr(int id);

inline const QString kJoin = QStringLiteral("\r\n\n");
