#pragma once

#include <QIcon>
#include <QString>

// The program's icon of this name (an SVG file of the resources' icons
// folder, named without ".svg"). At the sizes the main window shows (16 and
// 20 pixels) its pixels were drawn at build time; other sizes are drawn from
// the SVG file the first time they are asked for. Null when the program has
// no such icon.
QIcon programIcon(const QString& name);
