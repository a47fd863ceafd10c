// The floor of oggplay's design, as a program to measure it against: the same set-up,
// upload, playback (with the same source settings, start, watch and play-out; HRTF,
// which the benchmark's null device never turns on, aside) and release, with the decode
// going straight into one block of exactly the size that ov_pcm_total announces (5.1
// and 7.1 reordered there in place, into the same OpenAL format as oggplay's). oggplay
// may not size its array ahead that way.
#include "device_playback.h"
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

    uploadSound(bufferID, sound.format, sound.block, static_cast<ALsizei>(sound.size), sound.freq);
    alSourcei(sourceID, AL_BUFFER, static_cast<ALint>(bufferID));
    keepEverySpeaker(sourceID, sound.format);
    resampleAtBestQuality(sourceID, sound.freq);
    letTheDeviceStart();
    alSourcePlay(sourceID);
    PlaybackWatch watch = watchPlayback(sourceID);
    ALint state;
    bool lost;
    do {
        alGetSourcei(sourceID, AL_SOURCE_STATE, &state);
        lost = deviceLost(watch, state);
    } while (state != AL_STOPPED && !lost);
    if (!lost)
        playOut(watch);
    alDeleteSources(1, &sourceID);
    alDeleteBuffers(1, &bufferID);
    alutExit();
    std::free(sound.block);
    return 0;
}
