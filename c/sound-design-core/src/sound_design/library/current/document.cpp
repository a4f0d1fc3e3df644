/*
 * Builds the patch for one factory sound and lifts it to the current numeric settings.
 * current_factory_document starts from the authored patch and switches one family of nodes after
 * another to accurate or binary64 arithmetic, raising the schema only for families the patch
 * contains. It then applies the requested quality and, last, the voice gain. Quality has to come
 * first because noise sounds take their gain from it. The gain table is indexed by the
 * FactorySound value, so its rows must stay in that enum's order.
 */
#include "orrin/sound_design/library/current/document.hpp"

#include <algorithm>
#include <initializer_list>

#include "orrin/base/assert.hpp"
#include "orrin/sound_design/edit/palette.hpp"
#include "orrin/sound_design/edit/selection.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::sound_design {

namespace {

using synth::NodeKindCode;
using synth::NodeSpec;
using synth::Patch;

// How a factory sound's voice gain is set.
enum class GainRule : std::uint8_t { Scale, Granular, Noise };

struct FactoryGain {
    // The default of Scale by 1.0 changes nothing. Scale and Granular multiply the voice gain by
    // the factor, while Noise never reads it.
    GainRule rule = GainRule::Scale;
    float factor = 1.0f;
};

// clang-format off
constexpr FactoryGain kFactoryGains[kFactorySoundCount] = {
    {GainRule::Scale, 1.0f},  {GainRule::Scale, 1.0f},    {GainRule::Scale, 1.5f},  {GainRule::Scale, 2.25f},
    {GainRule::Scale, 3.0f},  {GainRule::Scale, 2.0f},    {GainRule::Scale, 1.25f}, {GainRule::Scale, 1.5f},
    {GainRule::Scale, 3.0f},  {GainRule::Scale, 3.0f},    {GainRule::Scale, 3.0f},  {GainRule::Granular, 6.0f},
    {GainRule::Scale, 2.0f},  {GainRule::Scale, 2.0f},    {GainRule::Scale, 1.0f},  {GainRule::Scale, 1.0f},
    {GainRule::Noise, 1.0f},  {GainRule::Noise, 1.0f},    {GainRule::Scale, 1.0f},  {GainRule::Scale, 1.0f},
    {GainRule::Scale, 1.25f}, {GainRule::Scale, 4.0f},    {GainRule::Scale, 1.0f},  {GainRule::Scale, 1.0f},
    {GainRule::Scale, 3.0f},  {GainRule::Scale, 1.75f},   {GainRule::Scale, 1.5f},  {GainRule::Scale, 1.0f},
};
// clang-format on

// Applies `choose` to every node of the kinds; when any matched, signal and
// parameter precision go binary64 and the schema rises to `floor`.
template <typename Choose>
void switch_nodes(Patch& patch, std::initializer_list<NodeKindCode> kinds, std::uint32_t floor, Choose choose) {
    bool any = false;
    for (NodeSpec& node : patch.nodes) {
        if (std::ranges::find(kinds, node.kind.code()) == kinds.end()) continue;
        choose(node);
        any = true;
    }
    // A patch with none of these kinds keeps its precision and its schema as they were.
    if (!any) return;
    patch.signal_precision = synth::PrecisionLaw::Binary64;
    patch.parameter_precision = synth::ParameterPrecision::Binary64;
    raise_schema(patch, floor);
}

// The only node of the kinds, which the builder always gives.
NodeSpec& only_node(Patch& patch, std::initializer_list<NodeKindCode> kinds, std::string_view missing,
                    std::string_view repeated) {
    NodeSpec* found = nullptr;
    for (NodeSpec& node : patch.nodes) {
        if (std::ranges::find(kinds, node.kind.code()) == kinds.end()) continue;
        // A second match trips the check, so a level is never set on only the first of two
        // sources.
        check(found == nullptr, repeated);
        found = &node;
    }
    check(found != nullptr, missing);
    return *found;
}

// Each step in quality raises the gain by about the square root of two: 0.5 at X1, 0.707 at X2 and
// 1.0 at X4.
float noise_gain(synth::RenderQuality quality) noexcept {
    switch (quality) {
        case synth::RenderQuality::X2: return 0.70710677f;
        case synth::RenderQuality::X4: return 1.0f;
        case synth::RenderQuality::X1: break;
    }
    return 0.5f;
}

const synth::ParameterId kLevel{synth::ParameterCode::Level};

}  // namespace

Patch factory_patch(FactorySound sound) {
    // A sound whose index has no preset falls back to the warm poly patch.
    return synth::presets::factory_patch(static_cast<std::size_t>(sound)).value_or(synth::presets::warm_poly());
}

Patch current_factory_document(FactorySound sound, std::optional<synth::RenderQuality> quality) {
    Patch patch = factory_patch(sound);
    switch_nodes(patch, {NodeKindCode::Oscillator}, kOscillatorPrecisionSchema, [](NodeSpec& node) {
        node.oscillator_phase_law = synth::AccuracyLaw::Accurate;
        node.oscillator_tuning_law = synth::PrecisionLaw::Binary64;
        node.oscillator_precision = synth::Numerics::Binary64;
    });
    patch = to_binary64_values(std::move(patch));
    switch_nodes(patch, {NodeKindCode::StateVariableFilter, NodeKindCode::LadderFilter}, kFilterNumericsSchema,
                 [](NodeSpec& node) { node.filter_numerics = synth::FilterNumerics::Binary64; });
    switch_nodes(patch, {NodeKindCode::FunctionGenerator}, kFunctionNumericsSchema,
                 [](NodeSpec& node) { node.function_numerics = synth::Numerics::Binary64; });
    patch = to_binary64_mappings(std::move(patch));
    switch_nodes(patch, {NodeKindCode::FmOperator}, kFmNumericsSchema,
                 [](NodeSpec& node) { node.fm_numerics = synth::FmNumerics::Binary64; });
    // With no requested quality the patch keeps its own, and the noise rule below reads whichever
    // is now in force.
    if (quality) patch.quality = *quality;

    const std::uint8_t index = static_cast<std::uint8_t>(sound);
    // A sound past the end of the table gets the neutral gain instead of an out-of-bounds read.
    // Index 11 is the granular row, so its source level becomes 0.5 and its voice gain is
    // multiplied by 6.
    const FactoryGain gain = index < kFactorySoundCount ? kFactoryGains[index] : FactoryGain{};
    switch (gain.rule) {
        case GainRule::Scale: patch.voice.gain *= gain.factor; break;
        case GainRule::Granular:
            only_node(patch, {NodeKindCode::Granular}, "grain factory must retain its authored granular source",
                      "grain factory must retain exactly one granular source")
                .parameters.set(kLevel, synth::MappingValue::binary32(0.5f));
            patch.voice.gain *= gain.factor;
            break;
        case GainRule::Noise:
            only_node(patch, {NodeKindCode::ColoredNoise, NodeKindCode::PhysicalNoise},
                      "noise factory must retain its authored noise source",
                      "noise factory must retain exactly one noise source")
                .parameters.set(kLevel, synth::MappingValue::binary32(0.24f));
            // Assigned, not multiplied: at X2 the result is 0.707 whatever gain the patch was
            // authored with.
            patch.voice.gain = noise_gain(patch.quality);
            break;
    }
    return patch;
}

}  // namespace orrin::sound_design
