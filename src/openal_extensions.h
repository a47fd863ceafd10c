// SPDX-License-Identifier: MIT

#pragma once

#include "al.h"
#include "alc.h"

// The OpenAL Soft extensions that oggplay uses where the library has them. An OpenAL
// that ships only the headers of OpenAL 1.1, as Apple's framework does, has no alext.h:
// there the few names oggplay needs are declared here, with the values that the
// extensions fix, and whether the library has each one is still asked at run time.
#if __has_include("alext.h")
#include "alext.h"
#else
#include <cstdint>

// ALC_EXT_disconnect
#define ALC_CONNECTED 0x313

// ALC_SOFT_HRTF
#define ALC_HRTF_SOFT 0x1992

// AL_SOFT_direct_channels
#define AL_DIRECT_CHANNELS_SOFT 0x1033

// AL_SOFT_source_latency
#define AL_SEC_OFFSET_LATENCY_SOFT 0x1201
typedef void(AL_APIENTRY *LPALGETSOURCEDVSOFT)(ALuint, ALenum, ALdouble *);

// ALC_SOFT_device_clock
#define ALC_DEVICE_CLOCK_SOFT 0x1600
#define ALC_DEVICE_CLOCK_LATENCY_SOFT 0x1602
typedef std::int64_t ALCint64SOFT;
typedef void(ALC_APIENTRY *LPALCGETINTEGER64VSOFT)(ALCdevice *, ALCenum, ALsizei, ALCint64SOFT *);

// AL_SOFT_source_resampler
#define AL_NUM_RESAMPLERS_SOFT 0x1210
#define AL_SOURCE_RESAMPLER_SOFT 0x1212
#define AL_RESAMPLER_NAME_SOFT 0x1213
typedef const ALchar *(AL_APIENTRY *LPALGETSTRINGISOFT)(ALenum, ALsizei);

// AL_EXT_STATIC_BUFFER
typedef void(AL_APIENTRY *PFNALBUFFERDATASTATICPROC)(const ALint, ALenum, ALvoid *, ALsizei,
                                                     ALsizei);

// ALC_ENUMERATE_ALL_EXT, which an alc.h of OpenAL 1.1 need not declare.
#ifndef ALC_ALL_DEVICES_SPECIFIER
#define ALC_ALL_DEVICES_SPECIFIER 0x1013
#endif
#endif

// AL_SOFT_direct_channels_remix came with OpenAL Soft 1.22, after the alext.h of older
// releases such as 1.19.
#ifndef AL_REMIX_UNMATCHED_SOFT
#define AL_REMIX_UNMATCHED_SOFT 0x0002
#endif
