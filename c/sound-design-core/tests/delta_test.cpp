/*
 * Checks how the difference between two versions of a sound is classified: as a list of value
 * changes for the running sound, or as something that needs more than that. Patches go through
 * patch_parameter_delta, which answers with a variant, and effect documents through
 * effect_parameter_delta, which answers with an optional list. Both tables copy a base, apply one
 * edit and compare the answer. Two further patch tests cover binary64 values and the number of
 * heap allocations.
 */
#include "orrin/sound_design/session/editing/delta.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "orrin/sound_design/edit/palette.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "sound_fixtures.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;
using synth::MappingValue;
using synth::ParameterCode;
using synth::ParameterId;
using P = fx::EffectParameter;

const ParameterId kCutoff{ParameterCode::Cutoff};

// Oscillator 1 through low-pass filter 2 into output 0, macro 7 routed to the
// cutoff, mono with an exponential glide.
Patch filtered_patch() {
    // The filter becomes the third node, so the edits below reach it as nodes[2]. The cables are
    // cleared first to leave the filter as the only way to the output.
    Patch p = small_patch("filtered");
    p.cables.clear();
    p.nodes.push_back(node(2, NodeKind::filter(synth::FilterMode::Lowpass)));
    p.cables.push_back(cable(1, 2));
    p.cables.push_back(cable(2, 0));
    synth::MacroSpec macro;
    macro.id = 7;
    macro.name = "Tone";
    macro.routes.push_back({synth::ParameterKey{NodeId{2}, kCutoff}});
    p.macros.push_back(macro);
    synth::MonoConfig mono;
    // The base already uses the exponential law, so the glide case changes its controls and not
    // the law itself.
    mono.glide.law = synth::ExponentialGlideControls{};
    p.play_mode.mono = mono;
    return p;
}

// Read from the catalog, so the default cases keep testing the default if its value changes.
float cutoff_default() {
    return synth::parameter_catalog::descriptor(
               synth::parameter_catalog::key_of(NodeKind::filter(synth::FilterMode::Lowpass)), kCutoff)
        ->default_value;
}

// Parameters and Rebuild name an exact alternative. Structural is looser: it accepts any
// alternative except Parameters.
enum class Answer { Parameters, Structural, Rebuild };

struct PatchCase {
    std::string name;
    std::function<void(Patch&)> edit;
    Answer answer;
    // Consulted for Parameters answers only, and left empty where there is no list to inspect.
    std::function<void(const std::vector<ParameterChange>&)> check = {};
};

// Values are compared as they take effect, so storing a cutoff equal to its default gives an empty
// list. Routes, cables, cable scales, filter modes and the presence of mono play are structure,
// and a switch to binary64 values forces a rebuild.
TEST(PatchParameterDelta, TableOfEditsAndAnswers) {
    const Patch base = filtered_patch();
    const std::vector<PatchCase> cases = {
        {"nothing", [](Patch&) {}, Answer::Parameters, [](const auto& changes) { EXPECT_TRUE(changes.empty()); }},
        {"one cutoff", [](Patch& p) { p.nodes[2].parameters.set(kCutoff, MappingValue::binary32(900.0f)); },
         Answer::Parameters,
         [](const auto& changes) {
             ASSERT_EQ(changes.size(), 1u);
             EXPECT_EQ(changes[0], ParameterChange(synth::modular_update::Parameter{{2, kCutoff}, 900.0f}));
         }},
        {"default stored",
         [](Patch& p) { p.nodes[2].parameters.set(kCutoff, MappingValue::binary32(cutoff_default())); },
         Answer::Parameters, [](const auto& changes) { EXPECT_TRUE(changes.empty()); }},
        {"negative zero macro", [](Patch& p) { p.macros[0].value = MappingValue::binary32(-0.0f); }, Answer::Parameters,
         [](const auto& changes) {
             ASSERT_EQ(changes.size(), 1u);
             const auto* macro = std::get_if<synth::modular_update::Macro>(&changes[0]);
             ASSERT_NE(macro, nullptr);
             EXPECT_EQ(macro->id, 7u);
             // The sign bit is tested directly because == cannot tell -0.0 from 0.0.
             EXPECT_TRUE(std::signbit(macro->value));
         }},
        {"macro value", [](Patch& p) { p.macros[0].value = MappingValue::binary32(0.25f); }, Answer::Parameters,
         [](const auto& changes) {
             ASSERT_EQ(changes.size(), 1u);
             EXPECT_EQ(changes[0], ParameterChange(synth::modular_update::Macro{7, 0.25f}));
         }},
        {"glide time",
         [](Patch& p) {
             p.play_mode.mono->glide.law = synth::ExponentialGlideControls{200.0f, 120.0f};
         },
         Answer::Parameters,
         [](const auto& changes) {
             ASSERT_EQ(changes.size(), 1u);
             const auto* state = std::get_if<synth::GlobalControlState>(&changes[0]);
             ASSERT_NE(state, nullptr);
             ASSERT_TRUE(state->play_mode.mono.has_value());
             // Index 2 is the exponential law, so the change carries the whole play mode with its
             // law intact.
             EXPECT_EQ(state->play_mode.mono->glide.law.index(), 2u);
         }},
        {"binary64 values", [](Patch& p) { p = to_binary64_values(std::move(p)); }, Answer::Rebuild},
        {"play mode removed", [](Patch& p) { p.play_mode.mono.reset(); }, Answer::Structural},
        {"macro routes", [](Patch& p) { p.macros[0].routes.clear(); }, Answer::Structural},
        {"added cable", [](Patch& p) { p.cables.push_back(cable(1, 0)); }, Answer::Structural},
        {"cable scale", [](Patch& p) { p.cables[0].scale = MappingValue::binary32(0.75f); }, Answer::Structural},
        {"filter mode", [](Patch& p) { p.nodes[2].kind = NodeKind::filter(synth::FilterMode::Highpass); },
         Answer::Structural},
    };
    // Built once and kept for the whole loop; each case is compared with the same running sound.
    const SoundDocument running = sound(base);
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Patch changed = base;
        c.edit(changed);
        const SoundDocument updated = sound(changed);
        const PatchDelta delta = patch_parameter_delta(running, updated);
        switch (c.answer) {
            case Answer::Parameters: {
                const auto* parameters = std::get_if<patch_deltas::Parameters>(&delta);
                ASSERT_NE(parameters, nullptr);
                // The guard matters because calling an empty std::function throws. An ASSERT
                // inside a check leaves only that lambda, so the remaining cases still run.
                if (c.check) c.check(parameters->changes);
                break;
            }
            case Answer::Structural:
                EXPECT_FALSE(std::holds_alternative<patch_deltas::Parameters>(delta));
                if (const auto* rebuild = std::get_if<patch_deltas::Rebuild>(&delta)) {
                    // The rebuild must point at the patch inside updated, not at a copy, so
                    // updated has to outlive the delta.
                    EXPECT_EQ(&rebuild->program.get(), &updated.patch().get());
                }
                break;
            case Answer::Rebuild: {
                const auto* rebuild = std::get_if<patch_deltas::Rebuild>(&delta);
                ASSERT_NE(rebuild, nullptr);
                EXPECT_EQ(&rebuild->program.get(), &updated.patch().get());
                break;
            }
        }
    }
}

// A compilable patch keeps every node store in the target precision, so a
// binary64 patch compares binary64 defaults with binary64 stored values.
TEST(PatchParameterDelta, Binary64ValuesGiveWideEntries) {
    const Patch base = to_binary64_mappings(to_binary64_values(filtered_patch()));
    // Widening a float to double is exact, so this equals the default that the binary64 patch
    // uses.
    const double widened_default = static_cast<double>(cutoff_default());
    Patch stored_default = base;
    stored_default.nodes[2].parameters.set(kCutoff, MappingValue::binary64(widened_default));
    Patch moved = base;
    moved.nodes[2].parameters.set(kCutoff, MappingValue::binary64(widened_default + 0.5));
    moved.macros[0].value = MappingValue::binary64(0.5);
    const SoundDocument running = sound(base);

    const PatchDelta same = patch_parameter_delta(running, sound(stored_default));
    ASSERT_TRUE(std::holds_alternative<patch_deltas::Parameters>(same));
    EXPECT_TRUE(std::get<patch_deltas::Parameters>(same).changes.empty());

    const PatchDelta delta = patch_parameter_delta(running, sound(moved));
    const auto* parameters = std::get_if<patch_deltas::Parameters>(&delta);
    ASSERT_NE(parameters, nullptr);
    // Node parameters come before macros, and both use the 64-bit entry types.
    ASSERT_EQ(parameters->changes.size(), 2u);
    EXPECT_EQ(parameters->changes[0],
              ParameterChange(synth::modular_update::Parameter64{{2, kCutoff}, widened_default + 0.5}));
    EXPECT_EQ(parameters->changes[1], ParameterChange(synth::modular_update::Macro64{7, 0.5}));
}

// The allocations of one values-only delta after one cutoff change, in a
// patch of `filters` + 2 nodes.
std::uint64_t delta_allocations(std::uint32_t filters) {
    Patch p = small_patch("wide");
    p.cables.clear();
    for (std::uint32_t i = 0; i < filters; ++i) {
        p.nodes.push_back(node(2 + i, NodeKind::filter(synth::FilterMode::Lowpass)));
        // Builds one line of nodes: with two filters the cables are 1 → 2 and 2 → 3, and the one
        // after the loop is 3 → 0.
        p.cables.push_back(cable(i == 0 ? 1 : 1 + i, 2 + i));
    }
    p.cables.push_back(cable(1 + filters, 0));
    Patch changed = p;
    // Changes the last node, so the comparison has to pass all the others before it finds the
    // difference.
    changed.nodes.back().parameters.set(kCutoff, MappingValue::binary32(700.0f));
    const SoundDocument running = sound(p);
    const SoundDocument updated = sound(changed);
    // Both sounds exist by now, so the two readings enclose the delta call alone.
    const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
    const PatchDelta delta = patch_parameter_delta(running, updated);
    const std::uint64_t after = orrin::testing::thread_heap_counts().allocations;
    const auto* parameters = std::get_if<patch_deltas::Parameters>(&delta);
    EXPECT_TRUE(parameters != nullptr && parameters->changes.size() == 1);
    return after - before;
}

TEST(PatchParameterDelta, AllocationsDoNotGrowWithTheNodeCount) {
    // Compares 128 nodes with 3. Any allocation made per node would make the counts differ; the
    // count itself is left open.
    EXPECT_EQ(delta_allocations(126), delta_allocations(1));
}

fx::EffectDocument two_stage_effects() {
    // The equalizer is appended behind echo node 1 and reads it at gain 0.5, so the output has to
    // move to node 2.
    fx::EffectDocument doc = echo_effects();
    doc.nodes.push_back(fx::EffectNodeSpec(2, fx::EffectKind::equalizer(fx::EqualizerMode::Peak))
                            .with_parameter(P::GainDb, 3.0)
                            .with_input(1, 0.5));
    doc.output = 2;
    return doc;
}

struct EffectCase {
    std::string name;
    std::function<void(fx::EffectDocument&)> edit;
    // An empty list means that nothing changed, while nullopt means that parameter changes cannot
    // express the edit.
    std::optional<std::vector<EffectParameterChange>> expected;
};

// Ids, order, kinds, connections, output and schema must match exactly before values are compared.
// A stored frequency of 1000 gives no change, since that is the value in effect when none is
// stored.
TEST(EffectParameterDelta, TableOfEditsAndAnswers) {
    using Changes = std::vector<EffectParameterChange>;
    const fx::EffectDocument base = two_stage_effects();
    const std::vector<EffectCase> cases = {
        {"identical", [](fx::EffectDocument&) {}, Changes{}},
        {"delay", [](fx::EffectDocument& d) { d.nodes[1].parameters[P::DelayMs] = 300.0; },
         Changes{{1, P::DelayMs, 300.0}}},
        {"stored default", [](fx::EffectDocument& d) { d.nodes[2].parameters[P::Frequency] = 1000.0; }, Changes{}},
        {"two values in catalog order",
         [](fx::EffectDocument& d) {
             // Q is written first but expected second: the list follows the catalog, not the order
             // of the writes.
             d.nodes[2].parameters[P::Q] = 2.0;
             d.nodes[2].parameters[P::Frequency] = 500.0;
         },
         Changes{{2, P::Frequency, 500.0}, {2, P::Q, 2.0}}},
        {"negative zero gain", [](fx::EffectDocument& d) { d.nodes[2].parameters[P::GainDb] = -0.0; },
         Changes{{2, P::GainDb, -0.0}}},
        {"gain one ulp off", [](fx::EffectDocument& d) { d.nodes[2].inputs[0].gain = std::nextafter(0.5, 1.0); },
         std::nullopt},
        {"reordered", [](fx::EffectDocument& d) { std::swap(d.nodes[1], d.nodes[2]); }, std::nullopt},
        {"equalizer mode",
         [](fx::EffectDocument& d) { d.nodes[2].kind = fx::EffectKind::equalizer(fx::EqualizerMode::LowShelf); },
         std::nullopt},
        {"echo capacity", [](fx::EffectDocument& d) { d.nodes[1].kind = fx::EffectKind::echo(400.0f); }, std::nullopt},
        {"node removed",
         [](fx::EffectDocument& d) {
             // The output moves back to node 1 so that it does not name the removed node.
             d.nodes.pop_back();
             d.output = 1;
         },
         std::nullopt},
        {"output", [](fx::EffectDocument& d) { d.output = 1; }, std::nullopt},
        {"schema", [](fx::EffectDocument& d) { d.schema_version = 2; }, std::nullopt},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        fx::EffectDocument changed = base;
        c.edit(changed);
        // Comparing the optionals keeps nullopt and an empty list apart, which a test of the list
        // size alone would not.
        EXPECT_EQ(effect_parameter_delta(base, changed), c.expected);
    }
}

}  // namespace
}  // namespace orrin::sound_design
