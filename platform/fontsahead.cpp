#include "platform/fontsahead.h"

#include <fontconfig/fontconfig.h>

std::jthread loadFontConfigurationAhead()
{
    return std::jthread([] { FcInit(); });
}
