#include "orrin/synth/sample/data.hpp"

#include <fmt/format.h>

#include <cmath>

namespace orrin::synth {

std::expected<SampleDataHandle, std::string> SampleData::from_channels(std::vector<float> left, std::vector<float> right,
                                                                      std::uint32_t sample_rate) {
    if (sample_rate == 0) return std::unexpected("sample data has zero sample rate");
    if (left.empty()) return std::unexpected("sample data has zero frames");
    if (left.size() != right.size()) {
        return std::unexpected(
            fmt::format("stereo sample channel lengths differ: left={}, right={}", left.size(), right.size()));
    }
    for (auto* channel : {&left, &right}) {
        for (float& v : *channel) {
            if (!std::isfinite(v)) v = 0.0f;
        }
    }
    return SampleDataHandle(std::nullopt, SampleData{std::move(left), std::move(right), sample_rate});
}

std::expected<PreparedSampleSource, std::string> prepare_sample_source(std::span<const float> left,
                                                                       std::optional<std::span<const float>> right,
                                                                       std::uint32_t sample_rate) {
    std::vector<float> l(left.begin(), left.end());
    std::vector<float> r = right ? std::vector<float>(right->begin(), right->end()) : l;
    auto data = SampleData::from_channels(std::move(l), std::move(r), sample_rate);
    if (!data) return std::unexpected(data.error());
    return PreparedSampleSource{std::move(*data), static_cast<std::uint8_t>(right ? 2 : 1), SampleEdge::Clamp,
                                SampleReduction::OrderedF64};
}

void apply_sample_edge_and_reduction(PreparedSampleSource& source, SampleEdge edge, SampleReduction reduction) noexcept {
    source.edge = edge;
    source.reduction = reduction;
}

}  // namespace orrin::synth
