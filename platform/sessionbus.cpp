/*
 * Presets the session bus address from the environment, so that the later lookup goes straight to
 * the socket in the per-user runtime folder. The decision depends on its arguments alone; reading
 * and writing the variables is left to skipFutileAutolaunch, which takes an empty result as leave
 * things alone.
 */
#include "platform/sessionbus.h"

#include <cstdlib>

#include <unistd.h>

namespace sessionbus {

namespace {

// Bytes a bus address carries as they are; any other is written %XX.
bool keptAsIs(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'
        || c == '/' || c == '.' || c == '\\' || c == '*';
}

QByteArray escapedValue(const QByteArray& value)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    for (const char c : value) {
        if (keptAsIs(c)) {
            out += c;
        } else {
            // Unsigned, since a negative char would give a negative index: byte 0xE9 becomes %e9.
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0f];
        }
    }
    return out;
}

} // namespace

QByteArray addressInsteadOfAutolaunch(const QByteArray& givenAddress, const QByteArray& runtimeFolder,
                                      bool launcherInstalled)
{
    // An unset or empty runtime folder fails the slash test too.
    if (!givenAddress.isEmpty() || launcherInstalled || !runtimeFolder.startsWith('/')) {
        return {};
    }
    return "unix:path=" + escapedValue(runtimeFolder + "/bus");
}

bool launcherInstalled(const QByteArrayList& folders)
{
    for (const QByteArray& folder : folders) {
        // An empty entry, as "::" in PATH gives, would otherwise test /dbus-launch in the root.
        if (!folder.isEmpty() && ::access((folder + "/dbus-launch").constData(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

void skipFutileAutolaunch()
{
    const QByteArray given = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty()) {
        return;
    }
    QByteArrayList folders{"/usr/bin"};
    folders += qgetenv("PATH").split(':');
    const QByteArray address = addressInsteadOfAutolaunch(given, qgetenv("XDG_RUNTIME_DIR"), launcherInstalled(folders));
    if (!address.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
}

} // namespace sessionbus
