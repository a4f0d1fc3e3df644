// Mapping continuations between two compilations: what keeps the topology,
// which updates a plan carries, what a saved list may hold, and the check
// against the installed program.
#include "orrin/synth/modular/compile/mapping/rebind_admission.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "node_fixture.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/compile/mapping/structure.hpp"

namespace orrin::synth {
namespace {

using C = NodeKindCode;
using Kind = MappingContinuationError::Kind;
using Handle = compile::CompiledPatchHandle;

using fixture::node;

// Joins output 0 to input 0 with a zero offset, which leaves the scale as the one mapping value
// the tests vary.
Cable cable(std::uint32_t from, std::uint32_t to, float scale = 0.5f) {
    return Cable{Endpoint{NodeId{from}, 0}, Endpoint{NodeId{to}, 0}, MappingValue::binary32(scale),
                 MappingValue::binary32(0.0f)};
}

const ParameterId kCutoff(ParameterCode::Cutoff);

// Nodes are listed as 3, 1, 2, so p.nodes[1] is the oscillator and p.nodes[2] the filter; the
// edits below rely on these positions. The modulation and the macro route both target the filter's
// Cutoff, whose own value is left unset.
Patch base_patch() {
    Patch p;
    p.schema_version = kNewestPatchSchema;
    p.name = "edit";
    p.nodes = {node(3, NodeKind(C::Output)), node(1, NodeKind::oscillator(OscillatorWaveform::Saw)),
               node(2, NodeKind::filter(FilterMode::Lowpass))};
    p.output = NodeId{3};
    p.cables = {cable(1, 2), cable(2, 3)};
    p.modulations = {ParameterModulation{Endpoint{NodeId{1}, 0}, ParameterKey{NodeId{2}, kCutoff},
                                         MappingValue::binary32(100.0f), MappingValue::binary32(0.0f)}};
    p.macros = {MacroSpec{.id = 2,
                          .name = "bright",
                          .value = MappingValue::binary32(0.25f),
                          .routes = {MacroRoute{ParameterKey{NodeId{2}, kCutoff}, MappingValue::binary32(500.0f)}}}};
    return p;
}

// The streamed message is evaluated just when the expectation fails, so error() is not called on a
// program that compiled.
Handle compiled(const Patch& p) {
    auto program = compile::compile_patch(p, nullptr, nullptr);
    EXPECT_TRUE(program) << program.error().message();
    return std::move(*program);
}

// Each call starts from a fresh base patch, so edits do not add up from one case to the next.
Patch edited(const std::function<void(Patch&)>& edit) {
    Patch p = base_patch();
    edit(p);
    return p;
}

// Separate compilations of equal patches must count as the same topology with nothing to update,
// so neither the identity of the handles nor a repeated compile may show up as a difference.
TEST(RebindAdmission, TwoCompilationsOfOnePatchPlanNothing) {
    const Handle a = compiled(base_patch());
    const Handle b = compiled(base_patch());
    const auto continuation = rebind_admission::plan(a, b);
    ASSERT_TRUE(continuation) << continuation.error().message();
    EXPECT_TRUE(continuation->updates.empty());
    EXPECT_FALSE(continuation->controls.has_value());
    // Comparing addresses shows that the continuation refers to the very programs it was given and
    // not to copies.
    EXPECT_EQ(&*continuation->source, &*a);
    EXPECT_EQ(&*continuation->target, &*b);
}

// Value edits reach the plan by different ways. Parameter and macro values become entries in
// updates, a voice setting goes into the controls pair, and mapping scales and depths are not
// listed at all.
TEST(RebindAdmission, ValueEditsKeepTheTopology) {
    const Handle source = compiled(base_patch());
    // One parameter value: exactly that update.
    const Handle cutoff =
        compiled(edited([](Patch& p) { p.nodes[2].parameters.set(kCutoff, MappingValue::binary32(900.0f)); }));
    auto continuation = rebind_admission::plan(source, cutoff);
    ASSERT_TRUE(continuation);
    ASSERT_EQ(continuation->updates.size(), 1u);
    // The source leaves Cutoff unset, so the edit replaces the kind's default, and the update
    // holds the target's value rather than a difference.
    EXPECT_EQ(continuation->updates[0], ControlUpdate(modular_update::Parameter{{2, kCutoff}, 900.0f}));

    // Scales, offsets, depths and macro values travel with the target program.
    const Handle scaled = compiled(edited([](Patch& p) {
        p.cables[0].scale = MappingValue::binary32(0.75f);
        p.modulations[0].scale = MappingValue::binary32(50.0f);
        p.macros[0].routes[0].depth = MappingValue::binary32(5.0f);
    }));
    continuation = rebind_admission::plan(source, scaled);
    ASSERT_TRUE(continuation);
    // An empty list therefore does not mean that the two programs are equal: three mapping values
    // differ here.
    EXPECT_TRUE(continuation->updates.empty());

    const Handle macro = compiled(edited([](Patch& p) { p.macros[0].value = MappingValue::binary32(0.5f); }));
    continuation = rebind_admission::plan(source, macro);
    ASSERT_TRUE(continuation);
    ASSERT_EQ(continuation->updates.size(), 1u);
    // The macro is named by its id, 2, and not by its position, which is 0.
    EXPECT_EQ(continuation->updates[0], ControlUpdate(modular_update::Macro{2, 0.5f}));

    const Handle louder = compiled(edited([](Patch& p) { p.voice.gain = 0.25f; }));
    continuation = rebind_admission::plan(source, louder);
    ASSERT_TRUE(continuation);
    EXPECT_TRUE(continuation->updates.empty());
    ASSERT_TRUE(continuation->controls.has_value());
    // The second half of the pair holds the target's state.
    EXPECT_EQ(continuation->controls->second.voice.gain, 0.25f);
}

// Each of these edits compiles by itself and is refused just as a continuation of the source.
// same_topology and plan are both asked, since plan must refuse whatever the comparison rejects.
TEST(RebindAdmission, StructuralEditsAreRefused) {
    const Handle source = compiled(base_patch());
    // Several edits leave the nodes and cables as they were: quality, envelope law, monophonic
    // play and stochastic identity still count as topology. Moving a route or a modulation from
    // Cutoff to Resonance keeps all the counts equal, so the targets themselves must be compared.
    const std::pair<const char*, std::function<void(Patch&)>> edits[] = {
        {"added node", [](Patch& p) { p.nodes.push_back(node(4, NodeKind(C::Constant))); }},
        {"removed cable", [](Patch& p) { p.cables.pop_back(); }},
        {"quality", [](Patch& p) { p.quality = RenderQuality::X2; }},
        {"envelope law", [](Patch& p) { p.voice_envelope_law = AccuracyLaw::Accurate; }},
        {"monophonic", [](Patch& p) { p.play_mode.mono = default_mono_config(); }},
        {"stochastic identity", [](Patch& p) { p.nodes[1].stochastic_identity = 77; }},
        {"macro route moved",
         [](Patch& p) { p.macros[0].routes[0].target.parameter = ParameterId(ParameterCode::Resonance); }},
        {"modulation moved",
         [](Patch& p) { p.modulations[0].target.parameter = ParameterId(ParameterCode::Resonance); }},
        {"tuning variant",
         [](Patch& p) {
             // The equal-tempered frequencies themselves, as a key list.
             std::vector<std::optional<double>> keys(128);
             // Key 69 gives 440 Hz and key 81 gives 880. Dividing by 12.0 keeps the fraction that
             // an integer division would drop.
             for (int k = 0; k < 128; ++k) keys[k] = 440.0 * std::exp2((k - 69) / 12.0);
             // The pitches match equal temperament, so the refusal comes from the kind of tuning
             // and not from its numbers.
             p.tuning = tuning::KeyFrequencies{"keys", 69, keys};
         }},
    };
    for (const auto& [name, edit] : edits) {
        const Handle target = compiled(edited(edit));
        EXPECT_FALSE(rebind_admission::same_topology(*source, *target)) << name;
        const auto continuation = rebind_admission::plan(source, target);
        ASSERT_FALSE(continuation) << name;
        EXPECT_EQ(continuation.error().message(), "mapping continuation requires the same DSP topology") << name;
    }
    // A glide change inside monophonic play keeps the topology.
    const Handle mono = compiled(edited([](Patch& p) { p.play_mode.mono = default_mono_config(); }));
    const Handle glide = compiled(edited([](Patch& p) {
        p.play_mode.mono = default_mono_config();
        p.play_mode.mono->glide.law = LinearGlideControls{};
        p.play_mode.mono->priority = NotePriority::LowestKey;
    }));
    EXPECT_TRUE(rebind_admission::same_topology(*mono, *glide));
}

// Two default programs match, and raising a single counter by one is enough to part them, so the
// work counters are compared exactly and belong to the topology.
TEST(RebindAdmission, OneWorkCounterMakesProgramsDifferent) {
    compile::CompiledPatch a;
    compile::CompiledPatch b;
    EXPECT_TRUE(rebind_admission::same_topology(a, b));
    b.work.counters[3] += 1;
    EXPECT_FALSE(rebind_admission::same_topology(a, b));
}

// Tables are compared by value and not by bits. Zeros of opposite sign are equal although their
// bits differ, and a NaN makes a table unequal even to itself; a bytewise comparison would get
// both cases the other way round.
TEST(RebindAdmission, TuningTablesCompareAsNumbers) {
    tuning::PreparedTuning a;
    a.key_hz.fill(440.0);
    tuning::PreparedTuning b = a;
    EXPECT_TRUE(compile::same_tuning_table(a, b));
    b.key_hz[60] = -0.0;
    a.key_hz[60] = 0.0;
    EXPECT_TRUE(compile::same_tuning_table(a, b));
    a.key_hz[5] = b.key_hz[5] = std::numeric_limits<double>::quiet_NaN();
    // The same object is on both sides, so a shortcut that treats equal addresses as equal tables
    // would break this.
    EXPECT_FALSE(compile::same_tuning_table(a, a));
    EXPECT_FALSE(rebind_admission::same_tuning(TuningSpec{tuning::EqualTemperament{}},
                                               TuningSpec{tuning::KeyFrequencies{"et", 69, {}}}));
    EXPECT_TRUE(rebind_admission::same_tuning(TuningSpec{}, TuningSpec{}));
}

// A continuation is valid for the program it was planned from. Another source may have the same
// topology and reach the same target, yet differ in values that no update mentions, so the
// installed program has to be compared before the continuation is applied.
TEST(RebindAdmission, CompareTargetsFindsTheInstalledSource) {
    const Handle installed = compiled(base_patch());
    const Handle other_scale = compiled(edited([](Patch& p) { p.cables[0].scale = MappingValue::binary32(0.75f); }));
    const Handle target =
        compiled(edited([](Patch& p) { p.nodes[2].parameters.set(kCutoff, MappingValue::binary32(900.0f)); }));

    const auto ours = rebind_admission::plan(installed, target);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(rebind_admission::compare_targets(*ours, *installed));

    // Planning succeeds because a cable scale is not topology. The mismatch with the installed
    // scale of 0.5 shows up just in compare_targets.
    const auto theirs = rebind_admission::plan(other_scale, target);
    ASSERT_TRUE(theirs);
    const auto refused = rebind_admission::compare_targets(*theirs, *installed);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), Kind::WrongSource);
    EXPECT_EQ(refused.error().message(), "mapping continuation belongs to a different installed source");

    // A macro route's depth plans no update either, but it is enough to make the source a
    // different one.
    const Handle depth = compiled(edited([](Patch& p) { p.macros[0].routes[0].depth = MappingValue::binary32(5.0f); }));
    const auto by_depth = rebind_admission::plan(depth, target);
    ASSERT_TRUE(by_depth);
    EXPECT_FALSE(rebind_admission::compare_targets(*by_depth, *installed));
}

// A saved list is checked against the target entry by entry: parameters come before macros,
// nothing repeats, the node, parameter or macro exists, and both the value and its width agree
// with what the target stores.
TEST(RebindAdmission, SavedUpdatesMustFitTheTarget) {
    const Handle source = compiled(base_patch());
    const Handle target = compiled(edited([](Patch& p) {
        p.nodes[2].parameters.set(kCutoff, MappingValue::binary32(900.0f));
        p.macros[0].value = MappingValue::binary32(0.5f);
    }));
    const ControlUpdate cutoff = modular_update::Parameter{{2, kCutoff}, 900.0f};
    const ControlUpdate macro = modular_update::Macro{2, 0.5f};
    // The order matters: the same two entries reversed are the first refused case below.
    const std::vector<ControlUpdate> good{cutoff, macro};
    const auto admitted = rebind_admission::check(source, target, good, std::nullopt);
    ASSERT_TRUE(admitted) << admitted.error().message();
    EXPECT_EQ(admitted->updates, good);

    // All of these give one message, so the row's name is what tells a failure apart. The wide row
    // carries 900.0, the same number the target holds, and is refused for its width alone.
    const std::pair<const char*, std::vector<ControlUpdate>> bad[] = {
        {"macro before node", {macro, cutoff}},
        {"repeated pair", {cutoff, cutoff}},
        {"unknown node", {ControlUpdate(modular_update::Parameter{{9, kCutoff}, 900.0f})}},
        {"parameter the kind lacks",
         {ControlUpdate(modular_update::Parameter{{2, ParameterId(ParameterCode::Gain)}, 1.0f})}},
        {"differing value", {ControlUpdate(modular_update::Parameter{{2, kCutoff}, 901.0f})}},
        {"wide against binary32", {ControlUpdate(modular_update::Parameter64{{2, kCutoff}, 900.0})}},
        {"unknown macro", {ControlUpdate(modular_update::Macro{3, 0.5f})}},
        {"repeated macro", {macro, macro}},
        {"not a node or macro update", {ControlUpdate(modular_update::GlobalControl{0, 1.0})}},
    };
    for (const auto& [name, updates] : bad) {
        const auto refused = rebind_admission::check(source, target, updates, std::nullopt);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().message(), "mapping continuation contains invalid authored control updates") << name;
    }

    const Handle grown = compiled(edited([](Patch& p) { p.nodes.push_back(node(4, NodeKind(C::Constant))); }));
    // The list is empty, so the refusal comes from the topology, and its kind differs from that of
    // a bad list.
    const auto topology = rebind_admission::check(source, grown, {}, std::nullopt);
    ASSERT_FALSE(topology);
    EXPECT_EQ(topology.error().kind(), Kind::IncompatibleTopology);
}

// A saved update list replays as the program it makes of the running one:
// admitted lists give a target whose plan is exactly that list; a list the
// check refuses stays refused, whatever the program it makes.
TEST(RebindAdmission, UpdatedProgramsCarryTheSavedValues) {
    const Handle source = compiled(base_patch());
    const ControlUpdate cutoff = modular_update::Parameter{{2, kCutoff}, 900.0f};
    const ControlUpdate macro = modular_update::Macro{2, 0.5f};
    const std::vector<ControlUpdate> good{cutoff, macro};
    // The updates are applied to a new program, and the source document must still have no Cutoff
    // value afterwards.
    const auto target = rebind_admission::updated_program(source, good);
    ASSERT_TRUE(target) << target.error().message();
    EXPECT_EQ(source->document.nodes[2].parameters.get(kCutoff), std::nullopt) << "the running program is untouched";
    const auto planned = rebind_admission::plan(source, *target);
    ASSERT_TRUE(planned);
    // This closes the circle: planning from the source to the program made from the list gives
    // back the same entries in the same order.
    EXPECT_EQ(planned->updates, good);
    EXPECT_TRUE(rebind_admission::check(source, *target, good, std::nullopt));

    // The repeated pair sets Cutoff to 900 and then to 901, so its entries differ in value and
    // clash just by naming the same parameter. The wide macro's 0.5 is exact in both widths, so
    // its width is the reason for the refusal.
    const std::pair<const char*, std::vector<ControlUpdate>> bad[] = {
        {"macro before node", {macro, cutoff}},
        {"repeated pair", {cutoff, ControlUpdate(modular_update::Parameter{{2, kCutoff}, 901.0f})}},
        {"unknown node", {ControlUpdate(modular_update::Parameter{{9, kCutoff}, 900.0f})}},
        {"wide against binary32", {ControlUpdate(modular_update::Parameter64{{2, kCutoff}, 900.0})}},
        {"wide macro against binary32", {ControlUpdate(modular_update::Macro64{2, 0.5})}},
    };
    for (const auto& [name, updates] : bad) {
        const auto made = rebind_admission::updated_program(source, updates);
        // updated_program succeeds even for an unknown node or a repeated entry, so getting a
        // program back says nothing about the list. The check has to follow.
        ASSERT_TRUE(made) << name;
        const auto refused = rebind_admission::check(source, *made, updates, std::nullopt);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().kind(), Kind::InvalidControls) << name;
    }
}

// Widens control, signal, parameter and target precision together, so that Cutoff is held as
// binary64 from the patch onward.
Patch wide_patch(double cutoff) {
    Patch p = base_patch();
    p.control_precision = ControlPrecision::Precise;
    p.signal_precision = PrecisionLaw::Binary64;
    p.parameter_precision = ParameterPrecision::Binary64;
    p.target_precision = PrecisionLaw::Binary64;
    // This replaces each node's whole parameter store, so it has to run before Cutoff is set; the
    // other way round the value would be lost.
    for (NodeSpec& n : p.nodes) n.parameters = ParameterValues(MapPrecision::Binary64);
    p.nodes[2].parameters.set(kCutoff, MappingValue::binary64(cutoff));
    return p;
}

// The rule on width is not symmetrical. A binary64 store accepts a binary32 update whose widened
// value matches exactly, while a binary32 store refuses a wide update even when the number is the
// same. The plan itself writes the wide form.
TEST(RebindAdmission, Binary64StoresTakeWidenedUpdates) {
    const Handle source = compiled(wide_patch(800.0));
    const Handle target = compiled(wide_patch(900.0));
    const auto planned = rebind_admission::plan(source, target);
    ASSERT_TRUE(planned) << planned.error().message();
    ASSERT_EQ(planned->updates.size(), 1u);
    EXPECT_EQ(planned->updates[0], ControlUpdate(modular_update::Parameter64{{2, kCutoff}, 900.0}));

    // 900 is exact as a float, so widening it gives the target's value. The last row is off by
    // 1e-10 and is refused, which shows that the comparison has no tolerance.
    const std::pair<ControlUpdate, bool> cases[] = {
        {modular_update::Parameter{{2, kCutoff}, 900.0f}, true},
        {modular_update::Parameter64{{2, kCutoff}, 900.0}, true},
        {modular_update::Parameter64{{2, kCutoff}, 900.0000000001}, false},
    };
    for (const auto& [update, admitted] : cases) {
        const std::vector<ControlUpdate> list{update};
        EXPECT_EQ(rebind_admission::check(source, target, list, std::nullopt).has_value(), admitted);
    }
}

// A saved controls pair must equal the one that belongs to this source and target. The pair made
// by plan passes unchanged, and altering either half is enough for a refusal.
TEST(RebindAdmission, SavedControlsMustMatchTheTargetProjection) {
    const Handle source = compiled(base_patch());
    const Handle target = compiled(edited([](Patch& p) { p.voice.gain = 0.25f; }));
    const auto planned = rebind_admission::plan(source, target);
    // Both parts are required here, because the code below dereferences the plan and its controls.
    ASSERT_TRUE(planned && planned->controls);
    EXPECT_TRUE(rebind_admission::check(source, target, {}, planned->controls));

    ControlStatePair stale = *planned->controls;
    // The target's gain is 0.25, so 0.5 no longer describes it.
    stale.second.voice.gain = 0.5f;
    EXPECT_FALSE(rebind_admission::check(source, target, {}, stale));
    ControlStatePair other_mode = *planned->controls;
    // This alters the first half and leaves the second correct, so checking the target's side
    // alone would not catch it.
    other_mode.first.play_mode.mono = default_mono_config();
    EXPECT_FALSE(rebind_admission::check(source, target, {}, other_mode));
}

}  // namespace
}  // namespace orrin::synth
