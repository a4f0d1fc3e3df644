#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/synth_host/runtime/owner/mappings.hpp"

namespace orrin::synth_host {
namespace {

using fx::EffectKind;
using fx::EffectKindCode;
using fx::EffectNodeSpec;
using synth::EffectParameter;

// input 0 -> equalizer 1 -> echo 2 -> gain 3 (output).
fx::EffectDocument chain() {
    fx::EffectDocument d;
    d.nodes.push_back(EffectNodeSpec(1, EffectKind::equalizer(fx::EqualizerMode::Peak)).with_input(0, 1.0));
    d.nodes.push_back(EffectNodeSpec(2, EffectKind::echo(500.0f)).with_input(1, 1.0));
    d.nodes.push_back(EffectNodeSpec(3, EffectKind::plain(EffectKindCode::Gain)).with_input(2, 0.5));
    d.output = 3;
    return d;
}

std::string refusal(const fx::EffectDocument& candidate, const fx::EffectDocument& current = chain()) {
    auto deltas = output_effect_deltas(current, candidate, 48000.0f);
    return deltas ? std::string() : deltas.error().message();
}

TEST(MappingEffectDeltas, TopologyChangesAreRefused) {
    struct Case {
        const char* what;
        std::function<void(fx::EffectDocument&)> edit;
    };
    const Case cases[] = {
        {"schema version", [](auto& d) { d.schema_version += 1; }},
        {"output node", [](auto& d) { d.output = 2; }},
        {"added node",
         [](auto& d) {
             d.nodes.push_back(EffectNodeSpec(4, EffectKind::plain(EffectKindCode::Gain)).with_input(3, 1.0));
         }},
        {"node id", [](auto& d) { d.nodes[3].id = 9; }},
        {"kind", [](auto& d) { d.nodes[3].kind = EffectKind::plain(EffectKindCode::Mixer); }},
        {"equalizer mode", [](auto& d) { d.nodes[1].kind = EffectKind::equalizer(fx::EqualizerMode::LowShelf); }},
        {"echo capacity", [](auto& d) { d.nodes[2].kind = EffectKind::echo(501.0f); }},
        {"rewired input", [](auto& d) { d.nodes[3].inputs[0].source = 1; }},
        {"input gain", [](auto& d) { d.nodes[3].inputs[0].gain = 0.25; }},
        {"input gain sign", [](auto& d) { d.nodes[1].inputs[0].gain = 1.0, d.nodes[3].inputs[0].gain = -0.5; }},
        {"added input",
         [](auto& d) {
             d.nodes[3].inputs.push_back({1, 1.0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::EffectDocument candidate = chain();
        c.edit(candidate);
        EXPECT_EQ(refusal(candidate), kMappingTopologyChanged);
    }
    // The kinds with a setting of their own compare it too.
    for (const auto& [a, b] : {std::pair{EffectKind::soft_clipper(fx::SoftClipperMode::Cubic),
                                         EffectKind::soft_clipper(fx::SoftClipperMode::Hard)},
                               std::pair{EffectKind::phaser(4), EffectKind::phaser(6)},
                               std::pair{EffectKind::expander(fx::ExpanderLookahead::Off),
                                         EffectKind::expander(fx::ExpanderLookahead::Long)}}) {
        fx::EffectDocument current;
        current.nodes.push_back(EffectNodeSpec(1, a).with_input(0, 1.0));
        current.output = 1;
        fx::EffectDocument candidate = current;
        EXPECT_EQ(refusal(candidate, current), "");
        candidate.nodes[1].kind = b;
        EXPECT_EQ(refusal(candidate, current), kMappingTopologyChanged);
    }
    // A NaN echo capacity never matches, not even itself.
    fx::EffectDocument nan_echo = chain();
    nan_echo.nodes[2].kind = EffectKind::echo(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(refusal(nan_echo, nan_echo), kMappingTopologyChanged);
    // 0.0 and -0.0 gains differ by their bits.
    fx::EffectDocument zero = chain(), negative_zero = chain();
    zero.nodes[3].inputs[0].gain = 0.0;
    negative_zero.nodes[3].inputs[0].gain = -0.0;
    EXPECT_EQ(refusal(negative_zero, zero), kMappingTopologyChanged);
}

TEST(MappingEffectDeltas, ChangedValuesBecomeCommandsInDescriptorOrder) {
    EXPECT_TRUE(output_effect_deltas(chain(), chain(), 48000.0f)->empty());

    const auto echo = fx::effect_parameter_descriptors(EffectKind::echo(500.0f));
    ASSERT_GE(echo.size(), 2u);
    fx::EffectDocument candidate = chain();
    // Set out of order; a default written explicitly is no change.
    candidate.nodes[2].parameters[echo[1].parameter] = echo[1].default_value == 0.25 ? 0.5 : 0.25;
    candidate.nodes[2].parameters[echo[0].parameter] = echo[0].default_value == 100.0 ? 200.0 : 100.0;
    candidate.nodes[3].parameters[EffectParameter::Level] =
        candidate.nodes[3]
            .parameter_value(EffectParameter::Level)
            .value_or(fx::effect_parameter_descriptors(EffectKind::plain(EffectKindCode::Gain))[0].default_value);
    auto deltas = output_effect_deltas(chain(), candidate, 48000.0f);
    ASSERT_TRUE(deltas) << deltas.error().message();
    ASSERT_EQ(deltas->size(), 2u);
    EXPECT_EQ((*deltas)[0].key.node, 2u);
    EXPECT_EQ((*deltas)[0].key.parameter, echo[0].parameter);
    EXPECT_EQ((*deltas)[0].value,
              echo[0].clamp_at_rate(candidate.nodes[2].parameters[echo[0].parameter], 48000.0f).value());
    EXPECT_EQ((*deltas)[1].key.parameter, echo[1].parameter);
    EXPECT_EQ((*deltas)[0].bus, synth::EffectBus::master());

    // A changed value that is not finite is refused.
    fx::EffectDocument broken = chain();
    broken.nodes[3].parameters[EffectParameter::Level] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(refusal(broken), kInvalidMappingEffectParameter);
}

}  // namespace
}  // namespace orrin::synth_host
