#include "platform/fontsahead.h"

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

std::jthread loadFontConfigurationAhead()
{
    return std::jthread([] {
        const sched_param idle{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
        FcInit();
    });
}
