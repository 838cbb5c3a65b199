#pragma once

#include <QString>

// The run-once entry: an XDG autostart entry that starts the program at the
// next log-in. The program removes it when it starts, which is what makes it
// run once.
namespace autostart {

// $XDG_CONFIG_HOME/autostart/velmora-runonce.desktop
QString runOncePath();

// Writes the entry for the given program; false when it cannot be written.
bool writeRunOnce(const QString& title, const QString& programPath);

// Removes the entry if it exists.
void removeRunOnce();

} // namespace autostart
