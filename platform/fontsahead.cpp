/*
 * Runs fontconfig's FcInit() on the returned thread, first lowered to SCHED_IDLE on request;
 * destroying the jthread joins it.
 */
#include "platform/fontsahead.h"

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

std::jthread loadFontConfigurationAhead(bool idle)
{
    return std::jthread([idle] {
        if (idle) {
            const sched_param param{};
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        }
        FcInit();
    });
}
