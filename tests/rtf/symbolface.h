#pragma once

#include <QByteArray>
#include <QList>

// A TrueType face made in code that is encoded as symbol fonts are: its only
// character map is the symbol one, so it has glyphs for its own codes
// (U+F000 plus the byte) and for no Unicode character. Its missing glyph is
// empty, so a character it lacks draws nothing, as it does in the Symbol
// face of a machine that has one installed.
namespace rtftest {

// The face's bytes, named family, with a filled square for each code.
QByteArray symbolEncodedFace(const QByteArray& family, const QList<quint16>& codes);

// Installs a face for the life of the object.
class InstalledFace {
public:
    explicit InstalledFace(const QByteArray& face);
    ~InstalledFace();
    InstalledFace(const InstalledFace&) = delete;
    InstalledFace& operator=(const InstalledFace&) = delete;
    bool ok() const { return m_id >= 0; }

private:
    int m_id = -1;
};

} // namespace rtftest
