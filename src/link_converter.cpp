// SPDX-License-Identifier: MIT

#include "link_converter.h"

bool startLink(LinkConverter &converter, const Layout &from, long fromRate, const Layout &to,
               long toRate) {
    converter.matrix = from == to ? MixMatrix() : mixMatrix(from, to);
    converter.sources = channelSources(converter.matrix);
    converter.inChannels = from.size();
    converter.channels = to.size();
    converter.resampler = nullptr;
    if (fromRate == toRate)
        return true;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    converter.resampler =
        soxr_create(static_cast<double>(fromRate), static_cast<double>(toRate),
                    static_cast<unsigned>(to.size()), &error, &io, &quality, nullptr);
    return error == nullptr;
}

bool converts(const LinkConverter &converter) {
    return !converter.matrix.empty() || converter.resampler != nullptr;
}

namespace {

// Makes the vector hold at least count samples; it never shrinks, so that after the
// first chunks it is no longer resized.
std::int16_t *room(std::vector<std::int16_t> &samples, std::size_t count) {
    if (samples.size() < count)
        samples.resize(count);
    return samples.data();
}

// Runs frames through the resampler until it has taken them all; with no input,
// drains it until it gives nothing more. What it makes goes straight into the
// converter's own samples, grown a block at a time while the resampler fills them.
Samples resample(LinkConverter &converter, const std::int16_t *in, std::size_t frames) {
    const std::size_t channels = converter.channels;
    const std::size_t blockFrames = 4096;
    std::size_t total = 0;
    std::size_t made;
    std::size_t space;
    do {
        std::int16_t *out = room(converter.resampled, (total + blockFrames) * channels);
        space = converter.resampled.size() / channels - total;
        std::size_t used = 0;
        soxr_process(converter.resampler, in, frames, &used, out + total * channels, space, &made);
        total += made;
        if (in) {
            in += used * channels;
            frames -= used;
        }
    } while (in ? frames > 0 || made == space : made > 0);
    return {converter.resampled.data(), total * channels};
}

} // namespace

Samples convertFrames(LinkConverter &converter, std::int16_t *in, std::size_t frames) {
    const std::int16_t *remixed = in;
    if (!converter.matrix.empty()) {
        const bool moves = !converter.sources.empty();
        std::int16_t *out = moves && converter.channels <= converter.inChannels
                                ? in
                                : room(converter.remixed, frames * converter.channels);
        if (moves)
            moveChannels(converter.sources, converter.inChannels, in, frames, out);
        else
            mixFrames(converter.matrix, in, frames, out);
        remixed = out;
    }
    if (!converter.resampler)
        return {remixed, frames * converter.channels};
    return resample(converter, remixed, frames);
}

Samples finishLink(LinkConverter &converter) {
    if (!converter.resampler)
        return {nullptr, 0};
    const Samples rest = resample(converter, nullptr, 0);
    soxr_delete(converter.resampler);
    converter.resampler = nullptr;
    return rest;
}
