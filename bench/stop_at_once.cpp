// Preloaded into a player to time its load alone: the first query of a source's state
// reports that it has stopped, so that the player goes straight on to its release, and
// from then on a sleep returns at once, so that the wait for the device to play out what
// it holds, which is playback too, is cut short as well. What a player does before it
// starts the source, its wait for the device to start included, is measured in full.
#include "al.h"

#include <dlfcn.h>
#include <time.h>

namespace {
bool stopped = false;
}

extern "C" void alGetSourcei(ALuint source, ALenum param, ALint *value) {
    static const auto query =
        reinterpret_cast<void (*)(ALuint, ALenum, ALint *)>(dlsym(RTLD_NEXT, "alGetSourcei"));
    if (param == AL_SOURCE_STATE) {
        *value = AL_STOPPED;
        stopped = true;
    } else {
        query(source, param, value);
    }
}

extern "C" int nanosleep(const struct timespec *duration, struct timespec *remaining) {
    static const auto sleep = reinterpret_cast<int (*)(const struct timespec *, struct timespec *)>(
        dlsym(RTLD_NEXT, "nanosleep"));
    return stopped ? 0 : sleep(duration, remaining);
}
