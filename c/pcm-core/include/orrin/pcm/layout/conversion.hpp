// Float PCM with its channel layout and rate, and the planar-to-interleaved
// conversion that every writer and player of decoded audio relies on.
#pragma once

#include <cstdint>
#include <vector>

namespace orrin::pcm {

enum class PcmLayout : std::uint8_t {
    Mono = 0,
    Stereo = 1,
    // Any other arrangement: the buffer's `channel_count` gives the number.
    Channels = 2,
};

struct PcmBuffer {
    PcmLayout layout = PcmLayout::Stereo;
    // Read only when `layout` is `Channels`.
    std::uint64_t channel_count = 0;
    std::vector<float> samples;
    std::uint32_t sample_rate = 0;
    // True: all samples of channel 0, then all of channel 1, ...; false: frame by frame.
    bool planar = false;

    // Mono for 1, stereo for 2, otherwise a channel-count layout.
    static PcmBuffer with_channels(std::uint64_t channels, std::uint32_t sample_rate, std::vector<float> samples,
                                   bool planar = false);

    std::uint64_t channels() const noexcept;

    // A copy in interleaved order with the same layout and rate. Samples past the
    // last whole frame of a planar buffer come out as zero.
    PcmBuffer to_interleaved() const;

    friend bool operator==(const PcmBuffer&, const PcmBuffer&) = default;
};

}  // namespace orrin::pcm
