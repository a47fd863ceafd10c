// Preloaded into oggplay: holds its first look at the source's state back by 70 ms, as a
// busy system does that runs the player's thread late, so that the mixer can take a short
// sound whole, into an output filled ahead, before the player has read anything of it.
#include "al.h"

#include <chrono>
#include <dlfcn.h>
#include <thread>

extern "C" void alGetSourcei(ALuint source, ALenum param, ALint *value) {
    static const auto query =
        reinterpret_cast<void (*)(ALuint, ALenum, ALint *)>(dlsym(RTLD_NEXT, "alGetSourcei"));
    static bool looked = false;
    if (param == AL_SOURCE_STATE && !looked) {
        looked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(70));
    }
    query(source, param, value);
}
