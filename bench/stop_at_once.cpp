// Preloaded into a player to time its load alone: the first query of a source's state
// reports that it has stopped, so that the player goes straight on to its release.
#include "al.h"

#include <dlfcn.h>

extern "C" void alGetSourcei(ALuint source, ALenum param, ALint *value) {
    static const auto query =
        reinterpret_cast<void (*)(ALuint, ALenum, ALint *)>(dlsym(RTLD_NEXT, "alGetSourcei"));
    if (param == AL_SOURCE_STATE)
        *value = AL_STOPPED;
    else
        query(source, param, value);
}
