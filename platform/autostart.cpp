/*
 * Writes and removes a desktop entry that starts the program at log-in; both take the path from
 * runOncePath(), so they mean the same file.
 */
#include "platform/autostart.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace autostart {

QString runOncePath()
{
    return paths::configHome() + QStringLiteral("/autostart/velmora-runonce.desktop");
}

namespace {

// Quotes an argument for a desktop entry's Exec key.
QString execQuoted(const QString& path)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            out += QStringLiteral("\\\\");   // the entry's own escaping doubles the backslash
        }
        // A lone % would begin a field code in Exec, so "100%" is written as "100%%".
        if (c == u'%') {
            out += u'%';
        }
        out += c;
    }
    return out + u'"';
}

} // namespace

bool writeRunOnce(const QString& title, const QString& programPath)
{
    const QString path = runOncePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // One arg() call fills both markers, so a %2 inside the title stays plain text.
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nX-GNOME-Autostart-enabled=true\n")
                       .arg(title, execQuoted(programPath));
    file.write(text.toUtf8());
    // Fails too if the write above failed, leaving any earlier entry untouched.
    return file.commit();
}

void removeRunOnce()
{
    QFile::remove(runOncePath());
}

} // namespace autostart
