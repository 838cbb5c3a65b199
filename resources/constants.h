#pragma once

// Constants that the window, the settings store and vlm share. Plain C++, so
// that code without Qt can use them.
#include "resources/version.h"

// The extension of enciphered files.
inline constexpr char kEncipheredExtension[] = ".kqf";
// Files in the age format end so; the name less it is the inner name.
inline constexpr char kAgeExtension[] = ".age";
