/*
 * Builds checked stereo sample data by two routes. Borrowed audio goes through
 * prepare_sample_source, which copies it and passes it to from_channels for checking and
 * scrubbing. Callers that account for memory use new_shared, whose optional reservation must equal
 * what channel_storage computes. Both routes refuse empty channels, unequal lengths and a zero
 * sample rate.
 */
#include "orrin/synth/sample/data.hpp"

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace orrin::synth {
namespace {

std::unexpected<RecordError> refuse_data(std::string reason) {
    return std::unexpected(RecordError(RecordError::Kind::SampleData, std::move(reason)));
}

}  // namespace

Result<SampleDataHandle, RecordError> SampleData::from_channels(std::vector<float> left, std::vector<float> right,
                                                                std::uint32_t sample_rate) {
    if (sample_rate == 0) return refuse_data("sample data has zero sample rate");
    if (left.empty()) return refuse_data("sample data has zero frames");
    if (left.size() != right.size()) {
        return refuse_data(
            fmt::format("stereo sample channel lengths differ: left={}, right={}", left.size(), right.size()));
    }
    // NaN and infinities become silence instead of failing the call, so data built here holds
    // finite samples only.
    for (auto* channel : {&left, &right}) {
        for (float& v : *channel) {
            if (!std::isfinite(v)) v = 0.0f;
        }
    }
    return SampleDataHandle(std::nullopt, SampleData{std::move(left), std::move(right), sample_rate, std::nullopt});
}

std::expected<dsp::StorageSize, dsp::StorageLayoutError> SampleData::channel_storage(std::uint64_t frames) noexcept {
    // Two channels of four-byte floats take 8 bytes a frame, so this is the largest count whose
    // total, 2^64 - 8, still fits 64 bits. 48000 frames give 384000 bytes and a second figure of
    // 2; zero frames give 0 and 0.
    constexpr std::uint64_t kMaxFrames = (std::uint64_t{1} << 61) - 1;
    if (frames > kMaxFrames) return std::unexpected(dsp::StorageLayoutError::CapacityOverflow);
    return dsp::StorageSize{frames * 8, frames != 0 ? 2u : 0u};
}

std::expected<SampleDataHandle, dsp::StorageLayoutError> SampleData::new_shared(
    std::vector<float> left, std::vector<float> right, std::uint32_t sample_rate,
    std::optional<dsp::SynthesisReservation>& reservation, StreamIdentity stream) {
    ORRIN_ASSIGN_OR_RETURN(const auto needed, channel_storage(left.size()));
    if (left.empty() || right.size() != left.size() || sample_rate == 0 ||
        (reservation && reservation->size() != needed)) {
        return std::unexpected(dsp::StorageLayoutError::InvalidShape);
    }
    // Taken only after every check has passed: a refused call leaves the reservation with the
    // caller, a successful one leaves the caller's optional empty.
    std::optional<dsp::SynthesisReservation> owned = std::exchange(reservation, std::nullopt);
    return SampleDataHandle(std::nullopt,
                            SampleData{std::move(left), std::move(right), sample_rate, std::move(owned), stream});
}

Result<PreparedSampleSource, RecordError> prepare_sample_source(std::span<const float> left,
                                                                std::optional<std::span<const float>> right,
                                                                std::uint32_t sample_rate) {
    std::vector<float> l(left.begin(), left.end());
    // Mono input fills both channels with the same samples; the result still records a channel
    // count of 1.
    std::vector<float> r = right ? std::vector<float>(right->begin(), right->end()) : l;
    ORRIN_ASSIGN_OR_RETURN(auto data, SampleData::from_channels(std::move(l), std::move(r), sample_rate));
    return PreparedSampleSource{std::move(data), static_cast<std::uint8_t>(right ? 2 : 1), SampleEdge::Clamp,
                                SampleReduction::OrderedF64};
}

void apply_sample_edge_and_reduction(PreparedSampleSource& source, SampleEdge edge,
                                     SampleReduction reduction) noexcept {
    source.edge = edge;
    source.reduction = reduction;
}

}  // namespace orrin::synth
