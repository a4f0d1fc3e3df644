/*
 * Turns a planned node into its processor. Studio kinds go to one shared constructor, and the
 * others go through a table of build functions indexed by the kind's byte. Either way the planned
 * shape is checked against the kind before it is used.
 */
#include "orrin/fx/graph/processor.hpp"

#include <utility>

namespace orrin::fx {
namespace {

void expect_shape(bool holds) noexcept { check(holds, kPlannedLayoutMessage); }

template <std::size_t... I>
constexpr auto inline_builders(std::index_sequence<I...>) {
    using Build = NodeProcessor (*)(const NodeBuild&);
    // The plus turns each captureless lambda into a plain function pointer, giving the array one
    // element type.
    return std::array<Build, sizeof...(I)>{+[](const NodeBuild& node) -> NodeProcessor {
        return std::variant_alternative_t<I, NodeProcessor>::build(node);
    }...};
}
constexpr auto kInlineBuilders = inline_builders(std::make_index_sequence<kStudioProcessorIndex>());

}  // namespace

InputProcessor InputProcessor::build(const NodeBuild& node) noexcept {
    expect_shape(std::holds_alternative<NoShape>(node.shape));
    return {};
}

GainProcessor GainProcessor::build(const NodeBuild& node) noexcept {
    expect_shape(std::holds_alternative<NoShape>(node.shape));
    return {};
}

MixerProcessor MixerProcessor::build(const NodeBuild& node) noexcept {
    expect_shape(std::holds_alternative<NoShape>(node.shape));
    return {};
}

// Lowpass and highpass carry two values and the other modes three. With lowpass, values 1000 and
// 0.7 become 1000, 0.0, 0.7: the second value moves to the third field.
filter::BiquadParameters equalizer_parameters(filter::EqualizerMode mode, std::span<const double> values) noexcept {
    using filter::EqualizerMode;
    if (mode == EqualizerMode::Lowpass || mode == EqualizerMode::Highpass) {
        check(values.size() >= 2, "equalizer descriptor shape");
        return {values[0], 0.0, values[1], mode};
    }
    check(values.size() >= 3, "equalizer descriptor shape");
    return {values[0], values[1], values[2], mode};
}

EqualizerProcessor EqualizerProcessor::build(const NodeBuild& node) {
    expect_shape(std::holds_alternative<StateShape>(node.shape));
    return {std::make_unique<filter::BiquadSection>(equalizer_parameters(node.kind.equalizer_mode(), node.values),
                                                    node.sample_rate)};
}

void EqualizerProcessor::refresh(const NodeValues& values) noexcept {
    section->set(equalizer_parameters(section->mode(), values));
}

NodeProcessor build_node_processor(const NodeBuild& node) {
    const EffectKindRecord& record = effect_kind_record(node.kind.code());
    if (record.studio) {
        expect_shape(studio_shape_kind(node.shape) == record.studio);
        return construct_studio_processor(node.shape, node.values);
    }
    return kInlineBuilders[node.kind.byte()](node);
}

}  // namespace orrin::fx
