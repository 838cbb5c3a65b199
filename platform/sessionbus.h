#pragma once

#include <QByteArray>
#include <QByteArrayList>

// Where the desktop's session bus is looked for. When no address is given,
// libdbus tries the per-user bus and then forks the whole program to run
// dbus-launch; the toolkit's accessibility bridge asks for the bus while the
// first window is built, so without a bus (and without dbus-launch) every
// start paid for a fork that could not find one.
namespace sessionbus {

// The address to set before the toolkit starts, or empty to leave the lookup
// to libdbus: only when no address is set, dbus-launch is not installed and
// there is a per-user runtime folder, whose bus is then the one place left.
QByteArray addressInsteadOfAutolaunch(const QByteArray& givenAddress, const QByteArray& runtimeFolder,
                                      bool launcherInstalled);

// Whether dbus-launch would be found where libdbus runs it from: its own
// folder, then the search path.
bool launcherInstalled(const QByteArrayList& folders);

// Sets the address from the process's environment. Call before any thread
// starts: it changes the environment.
void skipFutileAutolaunch();

} // namespace sessionbus
