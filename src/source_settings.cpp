// SPDX-License-Identifier: MIT

#include "source_settings.h"
#include "openal_extensions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The gain of OpenAL Soft's stereo mix (1.19 and 1.24 alike) for a mono source straight
// ahead of the listener: half of the omnidirectional part plus 0.0552 of the front one,
// which is sqrt(3) there. About 0.596, or -4.5 dB.
constexpr ALfloat centreGain = 0.5f + 5.52305643e-2f * 1.7320508f;

ALCdevice *currentDevice() {
    return alcGetContextsDevice(alcGetCurrentContext());
}

// Keeps a mono or stereo sound as decoded where the library has turned HRTF on, by
// itself for headphones or as the user's configuration asks (1.19 keeps a configured
// HRTF on whatever the program asks): the stereo of a file is already made for
// headphones. Stereo goes straight to the two outputs; a mono source never does, so a
// mono sound is spread into equal stereo frames, at the level that a stereo device
// without HRTF gives it.
void bypassHrtf(ALuint sourceID, ByteArray &bufferData, ALenum &format) {
    ALCdevice *device = currentDevice();
    ALCint hrtf = ALC_FALSE;
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
        alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &hrtf);
    if (hrtf != ALC_TRUE || !alIsExtensionPresent("AL_SOFT_direct_channels"))
        return;

    // From the last frame down, so that no sample is overwritten before it is copied. A
    // sound too large to double keeps the filter.
    if (format == AL_FORMAT_MONO16) {
        const std::size_t size = bufferData.size;
        if (size > std::size_t{std::numeric_limits<ALsizei>::max()} / 2 ||
            !extendBytes(bufferData, size))
            return;
        auto *samples = reinterpret_cast<std::int16_t *>(bufferData.data);
        for (std::size_t i = size / 2; i-- > 0;)
            samples[2 * i] = samples[2 * i + 1] = samples[i];
        format = AL_FORMAT_STEREO16;
        alSourcef(sourceID, AL_GAIN, centreGain);
    }
    if (format == AL_FORMAT_STEREO16)
        alSourcei(sourceID, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
}

// Plays each channel of a multichannel format on its own speaker, the LFE included:
// OpenAL Soft 1.24 mixes surround devices through an ambisonic path that drops the LFE
// of a source, unless the source sends its channels straight to the speakers. Without
// the remix extension, direct channels would drop a channel that the device lacks, so a
// library that cannot remix them keeps its own mix, which carries the LFE there.
void keepEverySpeaker(ALuint sourceID, ALenum format) {
    if (format == AL_FORMAT_MONO16 || format == AL_FORMAT_STEREO16)
        return;
    if (alIsExtensionPresent("AL_SOFT_direct_channels_remix"))
        alSourcei(sourceID, AL_DIRECT_CHANNELS_SOFT, AL_REMIX_UNMATCHED_SOFT);
}

// The place of a resampler in OpenAL Soft's list: sinc resamplers by their order
// ("23rd order Sinc"), and at one order the exact one before its "fast" variant.
// Others are not band-limited and never chosen.
int resamplerRank(const char *name) {
    if (!std::strstr(name, "Sinc"))
        return 0;
    const long order = std::strtol(name, nullptr, 10);
    return static_cast<int>(2 * order + (std::strstr(name, "fast") ? 0 : 1));
}

// Resamples a sound whose rate is not the device's with the library's best band-limited
// resampler rather than its default, which is built for game effects. The list and its
// order differ between versions, so the resampler is found by name.
void resampleAtBestQuality(ALuint sourceID, ALsizei freq) {
    ALCint deviceRate = 0;
    alcGetIntegerv(currentDevice(), ALC_FREQUENCY, 1, &deviceRate);
    if (deviceRate == freq || !alIsExtensionPresent("AL_SOFT_source_resampler"))
        return;
    const auto getStringi =
        reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
    if (!getStringi)
        return;

    ALint best = -1;
    int bestRank = 0;
    const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    for (ALint i = 0; i < count; ++i) {
        const char *name = getStringi(AL_RESAMPLER_NAME_SOFT, i);
        if (const int rank = name ? resamplerRank(name) : 0; rank > bestRank) {
            best = i;
            bestRank = rank;
        }
    }
    if (best >= 0)
        alSourcei(sourceID, AL_SOURCE_RESAMPLER_SOFT, best);
}

} // namespace

void setUpTheSource(ALuint sourceID, ByteArray &bufferData, ALenum &format, ALsizei freq) {
    bypassHrtf(sourceID, bufferData, format);
    keepEverySpeaker(sourceID, format);
    resampleAtBestQuality(sourceID, freq);
}

void uploadSound(ALuint bufferID, ALenum format, void *data, ALsizei size, ALsizei freq) {
    const auto bufferDataStatic =
        alIsExtensionPresent("AL_EXT_STATIC_BUFFER")
            ? reinterpret_cast<PFNALBUFFERDATASTATICPROC>(alGetProcAddress("alBufferDataStatic"))
            : nullptr;
    if (bufferDataStatic)
        bufferDataStatic(static_cast<ALint>(bufferID), format, data, size, freq);
    else
        alBufferData(bufferID, format, data, size, freq);
}
