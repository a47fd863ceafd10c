// SPDX-License-Identifier: MIT

#include "link_converter.h"

bool startLink(LinkConverter &converter, const Layout &from, long fromRate, const Layout &to,
               long toRate) {
    converter.matrix = from == to ? MixMatrix() : mixMatrix(from, to);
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

// Runs frames through the resampler until it has taken them all; with no input,
// drains it until it gives nothing more.
void resample(soxr_t resampler, std::size_t channels, const std::int16_t *in, std::size_t frames,
              std::vector<std::int16_t> &out) {
    std::int16_t block[8192];
    const std::size_t blockFrames = sizeof block / sizeof block[0] / channels;
    std::size_t made;
    do {
        std::size_t used = 0;
        soxr_process(resampler, in, frames, &used, block, blockFrames, &made);
        out.insert(out.end(), block, block + made * channels);
        if (in) {
            in += used * channels;
            frames -= used;
        }
    } while (in ? frames > 0 || made == blockFrames : made > 0);
}

} // namespace

void convertFrames(LinkConverter &converter, const std::int16_t *in, std::size_t frames,
                   std::vector<std::int16_t> &out) {
    if (!converter.resampler) {
        mixFrames(converter.matrix, in, frames, out);
        return;
    }
    if (converter.matrix.empty()) {
        resample(converter.resampler, converter.channels, in, frames, out);
        return;
    }
    std::vector<std::int16_t> mixed;
    mixFrames(converter.matrix, in, frames, mixed);
    resample(converter.resampler, converter.channels, mixed.data(), frames, out);
}

void finishLink(LinkConverter &converter, std::vector<std::int16_t> &out) {
    if (!converter.resampler)
        return;
    resample(converter.resampler, converter.channels, nullptr, 0, out);
    soxr_delete(converter.resampler);
    converter.resampler = nullptr;
}
