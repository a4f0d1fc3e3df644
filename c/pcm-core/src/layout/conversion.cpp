/*
 * Builds float PCM buffers from a channel number and reorders planar samples into frames.
 */
#include "orrin/pcm/layout/conversion.hpp"

#include <utility>

namespace orrin::pcm {

PcmBuffer PcmBuffer::with_channels(std::uint64_t channels, std::uint32_t sample_rate, std::vector<float> samples,
                                   bool planar) {
    PcmBuffer buffer;
    buffer.layout = channels == 1 ? PcmLayout::Mono : channels == 2 ? PcmLayout::Stereo : PcmLayout::Channels;
    // Kept at zero for mono and stereo, so buffers with equal content also compare equal under the
    // defaulted operator==.
    buffer.channel_count = buffer.layout == PcmLayout::Channels ? channels : 0;
    buffer.samples = std::move(samples);
    buffer.sample_rate = sample_rate;
    buffer.planar = planar;
    return buffer;
}

std::uint64_t PcmBuffer::channels() const noexcept {
    switch (layout) {
        case PcmLayout::Mono: return 1;
        case PcmLayout::Stereo: return 2;
        case PcmLayout::Channels: break;
    }
    return channel_count;
}

PcmBuffer PcmBuffer::to_interleaved() const {
    PcmBuffer out;
    out.layout = layout;
    out.channel_count = channel_count;
    out.sample_rate = sample_rate;
    out.planar = false;
    if (!planar) {
        out.samples = samples;
        return out;
    }
    const std::uint64_t c = channels();
    const std::uint64_t total = samples.size();
    // Seven samples in two channels make three whole frames. Channel 1 then starts at index 3, its
    // second sample moves from index 4 to 3, and the seventh output sample stays zero.
    const std::uint64_t frames = c == 0 ? 0 : total / c;
    out.samples.assign(samples.size(), 0.0f);
    // With no whole frame the loop is skipped, which spares a huge channel count from being walked
    // for nothing.
    for (std::uint64_t k = 0; k < (frames == 0 ? 0 : c); ++k) {
        const float* in = samples.data() + k * frames;
        for (std::uint64_t i = 0; i < frames; ++i) {
            out.samples[i * c + k] = in[i];
        }
    }
    return out;
}

}  // namespace orrin::pcm
