// SPDX-License-Identifier: MIT

#include "ogg_loader.h"
#include "output_device.h"
#include "platform.h"
#include "playback_timing.h"
#include "source_settings.h"

#include "al.h"
#include "alut.h"

#include <cstdio>

int main(int argc, char *argv[]) {
    ByteArray bufferData;
    // The file's name as given, for the open and in every message.
    takeArgumentsInUtf8(argc, argv);

    if (argc < 2) {
        // Started without a name (argc 0, which Linux turns into one empty name),
        // the line shows the program's usual one.
        const char *name = argc > 0 && argv[0][0] != '\0' ? argv[0] : "oggplay";
        std::fprintf(stderr, "Syntax: %s OGGFile\n", name);
        releaseBytes(bufferData);
        return -1;
    }

    // Open the default output device with a current context. Without one, no source
    // could ever report that it has stopped. From here on the device plays silence, and
    // how its clock moves while the file decodes tells when it can start the sound.
    if (!alutInit(&argc, argv)) {
        std::fprintf(stderr, "Cannot open audio device: %s\n", alutGetErrorString(alutGetError()));
        releaseBytes(bufferData);
        return -1;
    }
    const ClockReading opened = readTheDeviceClock();

    // One buffer and one source, with the source and the listener at the origin.
    ALuint bufferID;
    ALuint sourceID;
    alGenBuffers(1, &bufferID);
    alGenSources(1, &sourceID);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(sourceID, AL_POSITION, 0.0f, 0.0f, 0.0f);

    // Decode the whole file; the loader ends the process itself if it cannot. Then set
    // the source up so that the sound plays as decoded.
    ALenum format;
    ALsizei freq;
    loadOggFile(argv[1], bufferData, format, freq);
    setUpTheSource(sourceID, bufferData, format, freq);

    // Upload the sound in one piece, attach it and start playing once the device runs.
    // The loader has refused any sound whose size does not fit ALsizei; bufferData
    // outlives the buffer, which may play from it.
    uploadSound(bufferID, format, bufferData.data, static_cast<ALsizei>(bufferData.size), freq);
    alSourcei(sourceID, AL_BUFFER, static_cast<ALint>(bufferID));
    const ClockReading started = letTheDeviceStart(opened);
    alSourcePlay(sourceID);

    // Query the state back to back until the source stops. A refused upload, a source
    // that can no longer be queried and a device that is lost or no longer plays end
    // the wait too, since none of them would ever read AL_STOPPED.
    ALenum error = alGetError();
    bool lost = false;
    if (error == AL_NO_ERROR) {
        PlaybackWatch watch = watchPlayback(sourceID, started);
        ALint state = AL_INITIAL;
        do {
            alGetSourcei(sourceID, AL_SOURCE_STATE, &state);
            error = alGetError();
            lost = deviceLost(watch, state);
        } while (state != AL_STOPPED && error == AL_NO_ERROR && !lost);
        if (error == AL_NO_ERROR && !lost)
            playOut(watch);
    }
    if (lost)
        std::fprintf(stderr, "Error playing %s: the audio device was lost\n", argv[1]);
    else if (error != AL_NO_ERROR)
        std::fprintf(stderr, "Error playing %s: %s\n", argv[1], alGetString(error));

    // The source goes first, so that the buffer is no longer attached when it is deleted.
    alDeleteSources(1, &sourceID);
    alDeleteBuffers(1, &bufferID);
    // alutExit leaves the device open while an OpenAL error is pending, as deleting a
    // source that the library has lost leaves one.
    alGetError();
    // A lost device is left for the end of the process to close, and the end comes at
    // once: stopping the device, or the library's clean-up at the exit, can crash the
    // backend behind it (docs/playback.md).
    if (lost)
        endProcessNow(-1);
    alutExit();

    releaseBytes(bufferData);
    return error == AL_NO_ERROR ? 0 : -1;
}
