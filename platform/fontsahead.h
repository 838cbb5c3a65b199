#pragma once

#include <thread>

// Reads the font configuration (fontconfig parses some fifty XML files) on a
// helper thread while the toolkit starts, so that the first text the window
// lays out finds it read. The toolkit reading it at the same time is safe:
// the configuration read second is dropped.
std::jthread loadFontConfigurationAhead();
