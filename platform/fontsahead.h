#pragma once

#include <thread>

// Reads the font configuration (fontconfig parses some fifty XML files) on a
// helper thread while the toolkit starts, so that the first text the window
// lays out finds it read. The thread runs only on a core nothing else wants:
// it must not slow the early decode of a large photo. The toolkit reading the
// configuration at the same time is safe: the one read second is dropped.
std::jthread loadFontConfigurationAhead();
