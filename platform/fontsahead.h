#pragma once

#include <thread>

// Reads the font configuration (fontconfig parses some fifty XML files) on a
// helper thread while the toolkit starts, so that the first text the window
// lays out finds it read. The toolkit reading the configuration at the same
// time is safe, but the work is then done twice: the one read second is
// dropped. With idle set the thread runs only on a core nothing else wants,
// when a large photo's early decode needs every core.
std::jthread loadFontConfigurationAhead(bool idle);
