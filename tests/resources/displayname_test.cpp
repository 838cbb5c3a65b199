// Names shown on one line: control characters escaped, nothing else changed.
#include "resources/displayname.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayName, ControlCharactersAreEscapedAndTheRestKept)
{
    const struct Case {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg")},
        {QString(), QString()},
        {QStringLiteral("caf\u00e9 \u65e5\u672c \U0001F600.jpg"), QStringLiteral("caf\u00e9 \u65e5\u672c \U0001F600.jpg")},
        {QStringLiteral("back\\slash n.jpg"), QStringLiteral("back\\slash n.jpg")},
        {QStringLiteral("two\nlines.jpg"), QStringLiteral("two\\nlines.jpg")},
        {QStringLiteral("\r\n\t"), QStringLiteral("\\r\\n\\t")},
        {QStringLiteral("esc\x1B[2J.txt"), QStringLiteral("esc\\x1B[2J.txt")},
        {QString(QChar(0)) + QStringLiteral("x\x01\x7F"), QStringLiteral("\\x00x\\x01\\x7F")},
        {QStringLiteral("c1\u0085\u009b.png"), QStringLiteral("c1\\x85\\x9B.png")},
        {QStringLiteral("para\u2028line\u2029.rtf"), QStringLiteral("para\\u2028line\\u2029.rtf")},
        {QStringLiteral("/home/a\nb/c.jpg"), QStringLiteral("/home/a\\nb/c.jpg")},
    };
    for (const Case& c : cases) {
        // The failure message prints the expected form, which is already escaped and so stays on
        // one line.
        EXPECT_EQ(displayName(c.name), c.shown) << c.shown.toStdString();
    }
}

} // namespace
