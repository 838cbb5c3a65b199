#pragma once

#include <QtGlobal>

#include <span>

// The program's icons drawn at build time (velmora_iconbake), at the sizes the
// main window shows them: premultiplied ARGB pixels, one 32-bit value each, row
// after row.
struct BakedIcon {
    const char* name; // the SVG file's name without ".svg"
    int size;         // the square it was drawn into
    int width;
    int height;
    const quint32* pixels;
};

std::span<const BakedIcon> bakedIcons();
