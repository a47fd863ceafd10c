// The floor of oggplay's design, as a program to measure it against: OpenAL 1.1's
// set-up, one upload (in place where the library allows it, as oggplay's), playback and
// release, with none of oggplay's own code around the device, and the decode going
// straight into one block of exactly the size that ov_pcm_total announces (5.1 and 7.1
// reordered there in place, into the same OpenAL format as oggplay's). oggplay may not
// size its array ahead that way; what it does around the device before it starts the
// sound (the wait for the device to start) is part of what this measures.
#include "floor_decode.h"

#include "al.h"
#include "alut.h"

#include <cstdlib>

int main(int argc, char *argv[]) {
    if (argc < 2 || !alutInit(&argc, argv))
        return 1;
    ALuint bufferID;
    ALuint sourceID;
    alGenBuffers(1, &bufferID);
    alGenSources(1, &sourceID);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(sourceID, AL_POSITION, 0.0f, 0.0f, 0.0f);

    const FloorSound sound = floorDecode(argv[1]);
    if (!sound.block)
        return 1;

    // Handed over in place where the library can play from the block (AL_EXT_STATIC_BUFFER).
    const auto bufferDataStatic =
        alIsExtensionPresent("AL_EXT_STATIC_BUFFER")
            ? reinterpret_cast<void (*)(ALint, ALenum, ALvoid *, ALsizei, ALsizei)>(
                  alGetProcAddress("alBufferDataStatic"))
            : nullptr;
    const auto size = static_cast<ALsizei>(sound.size);
    if (bufferDataStatic)
        bufferDataStatic(static_cast<ALint>(bufferID), sound.format, sound.block, size, sound.freq);
    else
        alBufferData(bufferID, sound.format, sound.block, size, sound.freq);
    alSourcei(sourceID, AL_BUFFER, static_cast<ALint>(bufferID));
    alSourcePlay(sourceID);
    ALint state;
    do
        alGetSourcei(sourceID, AL_SOURCE_STATE, &state);
    while (state != AL_STOPPED);
    alDeleteSources(1, &sourceID);
    alDeleteBuffers(1, &bufferID);
    alutExit();
    std::free(sound.block);
    return 0;
}
