#pragma once

// Constants that the window, the settings store and vlm share. Plain C++, so
// that code without Qt can use them.
#include "resources/version.h"

// The extension of enciphered files.
inline constexpr char kEncipheredExtension[] = ".kqf";
