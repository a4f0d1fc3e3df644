/*
 * Applies single edits to small patches through apply_wiring_edit and compares the refusal text
 * and the edited patch with a table. Each row builds its own patch, so rows do not affect one
 * another. Accepted rows look at the changed parts, including schema and precision raised as a
 * side effect; refused rows must leave the patch equal to a new copy. A second test covers
 * check_connection_ports, which turns two port references into a cable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "edit_fixtures.hpp"
#include "orrin/sound_design/edit/selection.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;
using synth::NodeKindCode;

// The Accurate phase law is set along with the others because binary64 tuning is refused without
// it.
synth::NodeSpec binary64_oscillator(std::uint32_t id) {
    synth::NodeSpec n = node(id, NodeKind::oscillator(synth::OscillatorWaveform::Sine));
    n.oscillator_phase_law = synth::AccuracyLaw::Accurate;
    n.oscillator_tuning_law = synth::PrecisionLaw::Binary64;
    n.oscillator_precision = synth::Numerics::Binary64;
    return n;
}

struct WiringCase {
    std::string name;
    // A factory rather than a value: the loop calls it once for the patch to edit and again, after
    // a refusal, for an untouched copy to compare with.
    std::function<Patch()> patch;
    // SoundEdit also covers effect edits. apply_wiring_edit has no effect graph to work on and
    // refuses them, as the last row shows.
    SoundEdit edit;
    std::string refusal;                           // "" when the edit applies
    std::function<void(const Patch&)> check = {};  // on the edited patch
};

TEST(ApplyWiringEdit, TableOfEditsAndResults) {
    const auto wired = [] { return wired_patch(); };
    // Needed to get past the precision check. Setting a binary64 parameter on missing node 42 is
    // refused for its precision on the plain wired patch; on this one the same edit gets as far as
    // the node lookup.
    const auto binary64_targets = [] {
        Patch p = wired_patch();
        p.target_precision = synth::PrecisionLaw::Binary64;
        return p;
    };
    const auto with_binary64_oscillator = [] {
        Patch p = wired_patch();
        // Node 1 sits at index 1, so writing the slot directly keeps the id, and its cables and
        // routes still refer to it.
        p.nodes[1] = binary64_oscillator(1);
        return p;
    };
    // The two macros differ in id alone. Adding 9 raises the schema from 27 to 29, while adding 3
    // leaves it at 27.
    synth::MacroSpec macro9;
    macro9.id = 9;
    synth::MacroSpec macro3;
    macro3.id = 3;
    // A sync oscillator is not an ordinary oscillator, so an Accurate phase law on it is refused.
    synth::NodeSpec sync = node(7, NodeKind::sync_oscillator(synth::OscillatorWaveform::Saw));
    sync.oscillator_phase_law = synth::AccuracyLaw::Accurate;
    // For an LFO the Accurate phase law is valid, and adding the node raises the schema from 27 to
    // 35.
    synth::NodeSpec lfo = node(7, NodeKind::lfo(synth::LfoShape::Sine));
    lfo.lfo_phase_law = synth::AccuracyLaw::Accurate;
    // This kind is neither a ladder nor a physical-Q state-variable filter, so binary64 numerics
    // on it are refused.
    synth::NodeSpec filter = node(7, NodeKind::filter(synth::FilterMode::Lowpass));
    filter.filter_numerics = synth::FilterNumerics::Binary64;
    // Breaks two rules at once, as the copy keeps the phase law of sync. The refusal names the
    // tuning, which shows that the tuning rule is met before the phase rule.
    synth::NodeSpec tuned_sync = sync;
    tuned_sync.oscillator_tuning_law = synth::PrecisionLaw::Binary64;
    const ParameterId level(ParameterCode::Level);
    // NaN is treated differently by different edits: a node parameter stores it and leaves the
    // verdict to the compiler, while a global control is refused at once.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Adding 1 to this value wraps to 0, so a bound check written as index + 1 would let it
    // through.
    const std::uint64_t past = std::numeric_limits<std::uint64_t>::max();

    // clang-format off
    const std::vector<WiringCase> cases{
        {"remove node with cables and routes", wired, edits::RemoveNode{NodeId{1}}, "", [](const Patch& p) {
             // Removing node 1 takes everything attached to it: two of the four cables, the one
             // modulation and its macro route. The remaining cables keep their order, and the
             // macro itself stays with its route to node 3.
             EXPECT_EQ(p.nodes.size(), 3u);
             ASSERT_EQ(p.cables.size(), 2u);
             EXPECT_EQ(p.cables[0], cable(2, 0));
             EXPECT_EQ(p.cables[1], cable(3, 0));
             EXPECT_TRUE(p.modulations.empty());
             ASSERT_EQ(p.macros[0].routes.size(), 1u);
             EXPECT_EQ(p.macros[0].routes[0].target.node, NodeId{3});
         }},
        {"remove missing node", wired, edits::RemoveNode{NodeId{42}}, "unknown node"},
        {"remove cable at count", wired, edits::RemoveCable{4}, "unknown cable"},
        {"remove cable past u64", wired, edits::RemoveCable{past}, "unknown cable"},
        {"remove last cable", wired, edits::RemoveCable{3}, "",
         [](const Patch& p) { EXPECT_EQ(p.cables.back(), cable(2, 0)); }},
        {"remove modulation at count", wired, edits::RemoveModulation{1}, "unknown modulation"},
        {"binary64 parameter on binary32 targets", wired,
         edits::SetParameter64{edits::ParameterOperation::Set, 0.5, NodeId{42}, level},
         "binary64 parameter input requires binary64 targets"},
        {"binary64 parameter on missing node", binary64_targets,
         edits::SetParameter64{edits::ParameterOperation::Set, 0.5, NodeId{42}, level}, "unknown parameter node"},
        {"binary64 parameter", binary64_targets,
         edits::SetParameter64{edits::ParameterOperation::Set, 0.1, NodeId{1}, level}, "",
         [&](const Patch& p) { EXPECT_EQ(p.nodes[1].parameters.get(level), synth::MappingValue::binary64(0.1)); }},
        {"NaN parameter is stored for the compiler", wired,
         edits::SetParameter{edits::ParameterOperation::Set, std::nanf(""), NodeId{1}, level}, "",
         [&](const Patch& p) { EXPECT_TRUE(std::isnan(p.nodes[1].parameters.get(level)->binary32_value())); }},
        {"global control past the last", wired, edits::SetGlobalControl{0.5, 20}, "invalid global control value"},
        {"NaN global control", wired, edits::SetGlobalControl{nan, 0}, "invalid global control value"},
        {"macro value of binary64", wired, edits::SetMacroValue{synth::MappingValue::binary64(0.5), 0},
         "binary64 mapping input requires an explicit mapping precision choice"},
        {"value of missing macro", wired, edits::SetMacroValue{synth::MappingValue::binary32(0.5f), 4}, "unknown macro"},
        {"add macro 9 raises schema", wired, edits::AddMacro{macro9}, "",
         [](const Patch& p) { EXPECT_EQ(p.schema_version, 29u); }},
        {"add macro 3 keeps schema", wired, edits::AddMacro{macro3}, "",
         [](const Patch& p) { EXPECT_EQ(p.schema_version, 27u); }},
        {"replace missing macro", wired, edits::ReplaceMacro{macro3}, "unknown macro"},
        {"sync oscillator with phase law", wired, edits::AddNode{sync}, "oscillator phase law belongs only to an ordinary oscillator"},
        {"tuning law off an oscillator", wired, edits::AddNode{tuned_sync},
         "binary64 oscillator tuning requires an ordinary oscillator with Accurate phase"},
        {"lfo phase law", wired, edits::AddNode{lfo}, "", [](const Patch& p) { EXPECT_EQ(p.schema_version, 35u); }},
        {"filter numerics on a filter node", wired, edits::AddNode{filter},
         "binary64 filter numerics belongs only to Ladder or physical-Q StateVariable filters"},
        {"binary64 oscillator added", wired, edits::AddNode{binary64_oscillator(7)}, "", [](const Patch& p) {
             // Adding one node changes settings of the whole patch: the schema goes from 27 to 45
             // and the signal path becomes binary64.
             EXPECT_EQ(p.schema_version, 45u);
             EXPECT_EQ(p.signal_precision, synth::PrecisionLaw::Binary64);
         }},
        {"oscillator replaced by wavefolder", with_binary64_oscillator,
         edits::ReplaceNode{[] { synth::NodeSpec n = binary64_oscillator(1); n.kind = NodeKind(NodeKindCode::Wavefolder); return n; }()},
         "", [](const Patch& p) {
             // The replacement spec still carries the oscillator's binary64 settings under a
             // Wavefolder kind. They are reset to their defaults rather than refused, so changing
             // a node's kind does not require clearing them first.
             const synth::NodeSpec& n = p.nodes[1];
             EXPECT_EQ(n.kind.code(), NodeKindCode::Wavefolder);
             EXPECT_EQ(n.oscillator_phase_law, synth::AccuracyLaw::LegacyF32);
             EXPECT_EQ(n.oscillator_tuning_law, synth::PrecisionLaw::LegacyF32);
             EXPECT_EQ(n.oscillator_precision, synth::Numerics::Original);
         }},
        {"replace missing node", wired, edits::ReplaceNode{node(42, NodeKind(NodeKindCode::Mixer))}, "unknown node"},
        {"reconnect to missing node", wired, edits::ReconnectCable{0, {NodeId{42}, 0, PortDirection::Input}}, "unknown port node"},
        {"reconnect to missing port", wired, edits::ReconnectCable{0, {NodeId{1}, 200, PortDirection::Output}}, "unknown port"},
        {"reconnect past the cables", wired, edits::ReconnectCable{4, {NodeId{1}, 0, PortDirection::Output}}, "unknown cable"},
        {"reconnect an output", wired, edits::ReconnectCable{0, {NodeId{3}, 0, PortDirection::Output}}, "",
         [](const Patch& p) { EXPECT_EQ(p.cables[0].from.node, NodeId{3}); EXPECT_EQ(p.cables[0].to.node, NodeId{0}); }},
        {"binary64 scale on binary32 mappings", wired,
         edits::SetCableMapping{synth::MappingValue::binary64(2.0), synth::MappingValue::binary32(0.0f), 0},
         "binary64 mapping input requires an explicit mapping precision choice"},
        {"binary32 scale widened on binary64 mappings", [] { Patch p = wired_patch(); p.set_mapping_precision(true); return p; },
         edits::SetCableMapping{synth::MappingValue::binary32(0.1f), synth::MappingValue::binary32(0.0f), 0}, "",
         [](const Patch& p) { EXPECT_EQ(p.cables[0].scale, synth::MappingValue::binary64(static_cast<double>(0.1f))); }},
        {"master tuning out of range", wired, edits::SetMasterTuning{{200.0f, 0.0f, std::nullopt}}, "invalid master tuning controls"},
        {"master tuning", wired, edits::SetMasterTuning{{12.0f, 0.0f, std::nullopt}}, "",
         [](const Patch& p) { EXPECT_EQ(p.tuning_controls.transpose_semitones, 12.0f); }},
        {"NaN voice gain", wired, [] { edits::SetVoiceControls e; e.voice.gain = std::nanf(""); return e; }(), "invalid voice controls"},
        {"NaN glide", wired, [] {
             // The NaN lies inside the glide law of the mono settings, so the check has to look
             // into the nested value. The default MonoConfig in the next row is accepted.
             synth::MonoConfig mono;
             mono.glide.law = synth::LinearGlideControls{std::nanf(""), 1.0f};
             return edits::SetPlayMode{synth::PlayMode{mono}};
         }(), "invalid play-mode controls"},
        {"mono play mode", wired, edits::SetPlayMode{synth::PlayMode{synth::MonoConfig{}}}, "",
         [](const Patch& p) { EXPECT_TRUE(p.play_mode.mono); }},
        {"ladder replaced by mixer drops filter numerics", [] {
             // Starts from a ladder, where binary64 numerics are allowed. The mixer spec that
             // replaces it carries the same value, and it is dropped back to Original.
             Patch p = wired_patch();
             p.nodes[3] = node(3, NodeKind::ladder_filter(synth::LadderMode::Lowpass));
             p.nodes[3].filter_numerics = synth::FilterNumerics::Binary64;
             return p;
         }, edits::ReplaceNode{[] { synth::NodeSpec n = node(3, NodeKind(NodeKindCode::Mixer)); n.filter_numerics = synth::FilterNumerics::Binary64; return n; }()},
         "", [](const Patch& p) { EXPECT_EQ(p.nodes[3].filter_numerics, synth::FilterNumerics::Original); }},
        {"lfo replaced by mixer drops its phase law", [] {
             // The replacing mixer asks for an Accurate LFO phase law. That value is dropped and
             // must not count towards the schema, which stays at 27; a real LFO with the same law
             // raises it to 35.
             Patch p = wired_patch();
             p.nodes[3] = node(3, NodeKind::lfo(synth::LfoShape::Sine));
             return p;
         }, edits::ReplaceNode{[] { synth::NodeSpec n = node(3, NodeKind(NodeKindCode::Mixer)); n.lfo_phase_law = synth::AccuracyLaw::Accurate; return n; }()},
         "", [](const Patch& p) { EXPECT_EQ(p.nodes[3].lfo_phase_law, synth::AccuracyLaw::LegacyF32); EXPECT_EQ(p.schema_version, 27u); }},
        {"replace of a missing node meets a rule first", wired,
         edits::ReplaceNode{[] { synth::NodeSpec n = node(42, NodeKind(NodeKindCode::Mixer)); n.fm_numerics = synth::FmNumerics::Binary64; return n; }()},
         "binary64 FM numerics belongs only to FmOperator"},
        {"added node values follow binary64 targets", binary64_targets, edits::AddNode{[&] {
             // The level is given as binary32, but the patch has binary64 targets, so the node's
             // parameters are converted as it is added.
             synth::NodeSpec n = node(7, NodeKind(NodeKindCode::Mixer));
             n.parameters.set(level, synth::MappingValue::binary32(0.5f));
             return n;
         }()}, "", [](const Patch& p) { EXPECT_EQ(p.nodes.back().parameters.precision(), synth::MapPrecision::Binary64); }},
        {"replace cable past the end", wired, edits::ReplaceCable{cable(1, 0), 4}, "unknown cable"},
        {"replace modulation with binary64 offset", wired,
         edits::ReplaceModulation{{port(2), {NodeId{1}, level}, synth::MappingValue::binary32(1.0f), synth::MappingValue::binary64(0.0)}, 0},
         "binary64 mapping input requires an explicit mapping precision choice"},
        {"macro with a binary64 route depth", wired,
         edits::AddMacro{[] { synth::MacroSpec m; m.id = 1; m.routes.push_back({{NodeId{1}, ParameterId(ParameterCode::Level)}, synth::MappingValue::binary64(0.5)}); return m; }()},
         "binary64 mapping input requires an explicit mapping precision choice"},
        {"a refusal after a rule passed puts the precisions back", wired,
         edits::AddNode{[] { synth::NodeSpec n = binary64_oscillator(7); n.fm_numerics = synth::FmNumerics::Binary64; return n; }()},
         "binary64 FM numerics belongs only to FmOperator"},
        {"replace of a missing binary64 oscillator", wired, edits::ReplaceNode{binary64_oscillator(42)}, "unknown node"},
        {"replace of a missing wide macro", wired, edits::ReplaceMacro{macro9}, "unknown macro"},
        {"node with a stochastic identity", wired,
         edits::AddNode{[] { synth::NodeSpec n = node(7, NodeKind(NodeKindCode::Mixer)); n.stochastic_identity = 3; return n; }()},
         "", [](const Patch& p) { EXPECT_EQ(p.schema_version, 28u); }},
        {"effect edit on its own", wired, EffectEdit{effect_edits::SetOutput{0}}, "effect edit requires a complete sound transaction"},
    };
    // clang-format on
    for (const WiringCase& c : cases) {
        // Adds the row's name to failures reported inside this iteration, including those raised
        // within its check.
        SCOPED_TRACE(c.name);
        Patch patch = c.patch();
        EXPECT_EQ(refusal(apply_wiring_edit(patch, c.edit)), c.refusal);
        // Refused rows have no check, and calling an empty std::function throws.
        if (c.refusal.empty() && c.check) c.check(patch);
        // A refused edit leaves the patch as it was.
        if (!c.refusal.empty()) {
            // This matters most where an edit passes one rule and then fails another. A binary64
            // oscillator alone raises the schema to 45 and the signal precision to binary64; with
            // FM numerics added it is refused, and neither change may remain. The same goes for
            // replacing a missing node or macro that would have raised the schema.
            EXPECT_EQ(patch, c.patch());
        }
    }
}

TEST(ConnectionPorts, OneOutputAndOneInputInEitherOrder) {
    Patch patch = wired_patch();
    const PortReference out{NodeId{2}, 0, PortDirection::Output};
    const PortReference in{NodeId{1}, 0, PortDirection::Input};
    // The cable runs from output to input, 2 to 1, whichever port is named first, so both argument
    // orders must give this same value.
    const synth::Cable expected{port(2), port(1)};
    EXPECT_EQ(check_connection_ports(in, out, patch).value(), expected);
    EXPECT_EQ(check_connection_ports(out, in, patch).value(), expected);
    // Two ports of the same direction are refused, even when both exist.
    EXPECT_EQ(check_connection_ports(in, in, patch).error().text(), "connect an output to an input");
    EXPECT_EQ(check_connection_ports(out, out, patch).error().text(), "connect an output to an input");
    // The directions are right here, so the refusal comes from looking up node 9.
    EXPECT_EQ(check_connection_ports(out, {NodeId{9}, 0, PortDirection::Input}, patch).error().text(),
              "unknown port node");
    // The proposed cable takes its number width from the patch: with binary64 mappings its scale
    // is binary64 as well.
    patch.set_mapping_precision(true);
    EXPECT_TRUE(check_connection_ports(out, in, patch).value().scale.is_binary64());
}

}  // namespace
}  // namespace orrin::sound_design
