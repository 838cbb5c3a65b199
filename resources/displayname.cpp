/*
 * Rewrites a name so that it stays on one line, copying ordinary characters and writing the
 * line-breaking ones as escapes. A name without such characters is returned unchanged, with no new
 * string built. A backslash already in the name is not doubled, so the result is for display and
 * cannot be turned back reliably.
 */
#include "resources/displayname.h"

namespace {

bool breaksTheLine(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

} // namespace

QString displayName(const QString& name)
{
    qsizetype first = 0;
    while (first < name.size() && !breaksTheLine(name[first].unicode())) {
        ++first;
    }
    if (first == name.size()) {
        return name;
    }
    QString shown = name.first(first);
    shown.reserve(name.size() + 8);
    for (qsizetype i = first; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!breaksTheLine(c)) {
            shown.append(QChar(c));
        } else if (c == u'\n') {
            shown.append(u"\\n");
        } else if (c == u'\r') {
            shown.append(u"\\r");
        } else if (c == u'\t') {
            shown.append(u"\\t");
        } else {
            const QString hex = QString::number(int(c), 16).toUpper();
            const bool byte = c <= 0xFF;
            shown.append((byte ? QStringLiteral("\\x") : QStringLiteral("\\u")) + hex.rightJustified(byte ? 2 : 4, u'0'));
        }
    }
    return shown;
}
