// The floor of oggplay's design, as a program to measure it against: OpenAL 1.1's
// set-up, one upload, playback and release, with none of oggplay's own code around the
// device, and the decode going straight into one block of exactly the size that
// ov_pcm_total announces (5.1 and 7.1 reordered there in place, into the same OpenAL
// format as oggplay's). oggplay may not size its array ahead that way; what it does
// around the device (the start, the watch, the play-out) is part of what this measures.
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

    alBufferData(bufferID, sound.format, sound.block, static_cast<ALsizei>(sound.size), sound.freq);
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
