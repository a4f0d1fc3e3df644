// What every decoded buffer owes its limits, checked by the decoding fuzz targets.
#pragma once

#include "orrin/codec/audio/decode.hpp"

namespace orrin::codec::fuzz {

// Interleaved whole frames at an allowed rate, no more channels, frames,
// samples or seconds than allowed. The empty stream's stereo 44100 Hz counts
// as allowed.
inline bool within_limits(const pcm::PcmBuffer& buffer, const DecodeLimits& limits) {
    const std::uint64_t channels = buffer.channels();
    if (buffer.planar || channels == 0 || channels > limits.max_channels) return false;
    const std::uint64_t samples = buffer.samples.size();
    if (samples % channels != 0 || samples > limits.max_samples) return false;
    const std::uint64_t frames = samples / channels;
    if (frames == 0) return true;
    return buffer.sample_rate >= limits.min_sample_rate && buffer.sample_rate <= limits.max_sample_rate &&
           frames <= limits.max_frames && frames <= std::uint64_t{buffer.sample_rate} * limits.max_seconds;
}

}  // namespace orrin::codec::fuzz
