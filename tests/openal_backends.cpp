// Opens and closes OpenAL's default device. Run with ALSOFT_LOGLEVEL=3, OpenAL Soft logs
// on the way its version and the backends it was built with.
#include "alc.h"

int main() {
    ALCdevice *device = alcOpenDevice(nullptr);
    if (!device)
        return 1;
    alcCloseDevice(device);
    return 0;
}
