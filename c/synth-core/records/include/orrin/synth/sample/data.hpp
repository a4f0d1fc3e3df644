// Shared stereo PCM of a sample source and the prepared form that playback
// reads. Built off the audio thread; read-only once built.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/engine/stream_identity.hpp"
#include "orrin/synth/modular/patch/record_error.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::synth {

struct SampleData;
using SampleDataHandle = dsp::SharedHandle<SampleData>;

struct SampleData {
    std::vector<float> left;
    std::vector<float> right;  // equal to left for a mono source
    std::uint32_t sample_rate = 0;
    // The budget share the two channel buffers were paid from, when budgeted.
    std::optional<dsp::SynthesisReservation> storage;
    // The engine stream the data was admitted to.
    StreamIdentity stream = kNoStream;

    // The exact share two channels of `frames` frames need: 8 bytes a frame in
    // two allocations; CapacityOverflow past 2^61 - 1 frames.
    static std::expected<dsp::StorageSize, dsp::StorageLayoutError> channel_storage(std::uint64_t frames) noexcept;
    // Moves channels already allocated against `reservation` into one shared
    // block together with it. Refuses (CapacityOverflow for too many frames,
    // InvalidShape for no frames, unequal channels, rate 0 or a reservation
    // that is not exactly channel_storage) and then leaves the reservation
    // with the caller. The data records `stream` as the stream it belongs to.
    static std::expected<SampleDataHandle, dsp::StorageLayoutError> new_shared(
        std::vector<float> left, std::vector<float> right, std::uint32_t sample_rate,
        std::optional<dsp::SynthesisReservation>& reservation, StreamIdentity stream = kNoStream);

    // Refuses rate 0, an empty left channel and channels of different lengths;
    // replaces every NaN or infinite sample by 0.
    static Result<SampleDataHandle, RecordError> from_channels(std::vector<float> left, std::vector<float> right,
                                                               std::uint32_t sample_rate);
    std::size_t frames() const noexcept { return left.size(); }
};

struct PreparedSampleSource {
    SampleDataHandle data;
    std::uint8_t channels = 1;
    SampleEdge edge = SampleEdge::Clamp;
    SampleReduction reduction = SampleReduction::OrderedF64;
};

// Left channel, optional right channel of equal length, and the rate.
Result<PreparedSampleSource, RecordError> prepare_sample_source(std::span<const float> left,
                                                                std::optional<std::span<const float>> right,
                                                                std::uint32_t sample_rate);
void apply_sample_edge_and_reduction(PreparedSampleSource& source, SampleEdge edge, SampleReduction reduction) noexcept;

}  // namespace orrin::synth
