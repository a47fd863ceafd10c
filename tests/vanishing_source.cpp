// Preloaded into oggplay: deletes the source right after it starts, as if the library
// had lost it, so that every later query of the source fails and none reads AL_STOPPED.
#include "al.h"

#include <dlfcn.h>

extern "C" void alSourcePlay(ALuint source) {
    const auto play = reinterpret_cast<void (*)(ALuint)>(dlsym(RTLD_NEXT, "alSourcePlay"));
    play(source);
    alDeleteSources(1, &source);
}
