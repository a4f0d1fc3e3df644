/*
 * Checks that a playing instrument can take over a newly compiled program, with its modulation
 * overlays, while its notes sound on. A fixture compiles a source and a target patch, builds the
 * instrument on the source and prepares one overlay set per voice; the tests then ask whether the
 * sets fit, install them and inspect the voices. The question comes before the install, which is
 * expected to swap prepared parts without touching the heap. The last test goes through a planned
 * continuation instead and follows the global controls across it.
 */
#include "orrin/synth/modular/mapping/install/runtime.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/mapping/install/apply.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/observation/probe.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "small_patch.hpp"

namespace orrin::synth {
namespace {

using testing_patch::compiled;
using testing_patch::small_patch;

// Index of the filter among a voice's nodes. Row indices and node ids are different numbers: the
// filter is NodeId 2 but row 1, and mapping_nodes reports rows.
constexpr std::size_t kFilterRow = 1;

// The envelope (node 3) moves the filter cutoff by `scale`.
Patch modulated(float scale) {
    Patch p = small_patch();
    p.modulations = {ParameterModulation{Endpoint{NodeId{3}, 0},
                                         ParameterKey{NodeId{2}, ParameterId(ParameterCode::Cutoff)},
                                         MappingValue::binary32(scale), MappingValue::binary32(0.0f)}};
    return p;
}

void render(ModularInstrument& in, std::size_t frames = 128) {
    std::vector<float> l(frames), r(frames);
    in.render(l, r);
}

// A running instrument on `source` and everything an install onto `target` needs.
struct Continuation {
    compile::CompiledPatchHandle source;
    compile::CompiledPatchHandle target;
    std::unique_ptr<ModularInstrument> instrument;
    // Rows listed by mapping_nodes. An entry of a set's overlays belongs to the row at the same
    // position here, so overlays[0] goes with nodes[0].
    std::vector<std::size_t> nodes;
    // One set per voice, in voice order.
    std::vector<MappingOverlaySet> sets;

    // The refusal test spoils sets[1] and sets[2] by index, so the default must stay at three
    // voices or more.
    Continuation(const Patch& from, const Patch& to, std::uint64_t voices = 3, float rate = 48000.0f)
        : source(compiled(from)), target(compiled(to)) {
        instrument = ModularInstrument::build(source, voices, rate);
        nodes = mapping_nodes(*source, *target);
        // A set is prepared from the voice's own node rate as it is now; changing node_rate later
        // leaves the set out of step with its voice.
        for (std::size_t i = 0; i < instrument->voices().size(); ++i) {
            sets.push_back(overlay_set_for(instrument->recipe().voice_plan, instrument->voices().voice(i).node_rate,
                                           target, nodes));
        }
    }

    const ModularVoices& voices() const { return instrument->voices(); }
    const ProgramNodeAssets* resources() const { return voices().voice(0).resources.get(); }
    bool can(float rate = 48000.0f) const {
        return voices().can_install_mapping(*source, *target, sets, nodes, rate, resources());
    }
};

// The list covers both sides: a node that only loses its modulation must be in it too, since the
// install has to take its overlay away.
TEST(MappingInstall, ListsNodesModulatedInEitherProgram) {
    EXPECT_EQ(mapping_nodes(*compiled(small_patch()), *compiled(small_patch())), std::vector<std::size_t>{});
    EXPECT_EQ(mapping_nodes(*compiled(modulated(50.0f)), *compiled(small_patch())),
              std::vector<std::size_t>{kFilterRow});
    EXPECT_EQ(mapping_nodes(*compiled(small_patch()), *compiled(modulated(50.0f))),
              std::vector<std::size_t>{kFilterRow});
}

TEST(MappingInstall, InstallsOnEveryVoiceWithoutAllocating) {
    Continuation c(modulated(50.0f), modulated(100.0f));
    c.instrument->note_on(60, 0.0f, 0.8f);
    render(*c.instrument);
    ASSERT_TRUE(c.can());
    // Collected before the guard starts, as growing this vector allocates. The addresses later
    // prove that the voices hold the very overlays prepared here and not copies.
    std::vector<const ModulationOverlay*> prepared;
    for (const MappingOverlaySet& set : c.sets) prepared.push_back(set.overlays.at(0).get());
    {
        // The guard covers the install alone. The replaced overlays move into the sets instead of
        // being freed, so the exchange needs no heap work.
        testing::AllocationGuard guard;
        c.instrument->voices().install_mapping(c.target, c.sets, c.nodes);
    }
    for (std::size_t i = 0; i < c.voices().size(); ++i) {
        const ModularVoice& v = c.voices().voice(i);
        EXPECT_EQ(&v.program.get(), &c.target.get());
        EXPECT_FALSE(v.sounded);
        EXPECT_EQ(v.nodes[kFilterRow].modulation.get(), prepared[i]);
        // The set now holds the replaced overlay, released by the caller.
        EXPECT_NE(c.sets[i].overlays[0], nullptr);
    }
    // The sound continues: the first voice still plays its note.
    EXPECT_TRUE(c.instrument->is_key_sounding(60));
}

TEST(MappingInstall, RefusesAContinuationThatDoesNotFitAndInstallsNothing) {
    struct Case {
        const char* name;
        void (*spoil)(Continuation&);
    };
    // Each case spoils one thing in a continuation that the install test above accepts as it
    // stands. The first has nothing to spoil: its fault is the rate argument, chosen below by
    // comparing the name, so renaming that case would pass 48000 and make it fail.
    const Case cases[] = {
        {"another rate", [](Continuation&) {}},
        {"a set for another program", [](Continuation& c) { c.sets[1].program = &c.source.get(); }},
        {"a missing entry", [](Continuation& c) { c.sets[2].overlays.clear(); }},
        {"one set too few", [](Continuation& c) { c.sets.pop_back(); }},
        {"a node past the voice", [](Continuation& c) { c.nodes[0] = 99; }},
        {"a prepared overlay the new program does not ask for", [](Continuation& c) { c.sets[0].overlays[0].reset(); }},
    };
    for (const Case& k : cases) {
        Continuation c(modulated(50.0f), modulated(100.0f));
        k.spoil(c);
        const float rate = std::string_view(k.name) == "another rate" ? 44100.0f : 48000.0f;
        EXPECT_FALSE(c.can(rate)) << k.name;
        for (std::size_t i = 0; i < c.voices().size(); ++i)
            EXPECT_EQ(&c.voices().voice(i).program.get(), &c.source.get());
    }
    // A voice rebuilt at another oversampling keeps another node rate.
    Patch x2 = modulated(50.0f);
    x2.quality = RenderQuality::X2;
    Continuation c(x2, modulated(100.0f));
    // The sets were prepared in the constructor from the old node rate, so voice 0 now disagrees
    // with sets[0].
    c.instrument->voices().voice(0).node_rate = 48000.0f;
    EXPECT_FALSE(c.can());
    // Another instrument's resources.
    Continuation other(modulated(50.0f), modulated(100.0f));
    // The arguments agree with each other but belong to the other instrument. Both were made from
    // equal patches, so only the identity of the program and resources can tell them apart.
    EXPECT_FALSE(c.voices().can_install_mapping(*other.source, *other.target, other.sets, other.nodes, 48000.0f,
                                                other.resources()));
}

TEST(MappingInstall, EmptyNodeListChangesOnlyTheProgram) {
    Continuation c(small_patch(), small_patch(), 1);
    ASSERT_TRUE(c.nodes.empty());
    ASSERT_TRUE(c.can());
    c.instrument->voices().install_mapping(c.target, c.sets, c.nodes);
    EXPECT_EQ(&c.voices().voice(0).program.get(), &c.target.get());
    for (const NodeRuntime& node : c.voices().voice(0).nodes) EXPECT_EQ(node.modulation, nullptr);
}

TEST(MappingInstall, ANodeThatLosesItsOverlayGetsItsControlsBack) {
    Continuation c(modulated(2000.0f), small_patch(), 1);
    // Copied before the first render, while the controls still hold the patch's own values; the
    // overlay later changes them in place.
    const std::vector<float> base(c.voices().voice(0).nodes[kFilterRow].controls.values().begin(),
                                  c.voices().voice(0).nodes[kFilterRow].controls.values().end());
    c.instrument->note_on(60, 0.0f, 1.0f);
    render(*c.instrument, 512);
    const NodeRuntime& filter = c.voices().voice(0).nodes[kFilterRow];
    ASSERT_TRUE(filter.modulation && filter.modulation->applied());
    // Without a visible change here the final comparison would hold even if the install restored
    // nothing.
    ASSERT_NE(std::vector<float>(filter.controls.values().begin(), filter.controls.values().end()), base);
    ASSERT_TRUE(c.can());
    c.instrument->voices().install_mapping(c.target, c.sets, c.nodes);
    // No block is rendered after the install, so the install itself must put the values back.
    EXPECT_EQ(filter.modulation, nullptr);
    EXPECT_EQ(std::vector<float>(filter.controls.values().begin(), filter.controls.values().end()), base);
}

// The filter cutoff of the sounding voice of warm_poly (node 4), as stored.
double warm_cutoff(ModularInstrument& instrument) {
    ProbeRequest request;
    request.rows[0].kind = ProbeRow::Kind::Parameter;
    request.rows[0].parameter = ParameterKey{NodeId{4}, ParameterId(ParameterCode::Cutoff)};
    ProbeObservation seen;
    EXPECT_TRUE(instrument.probe_observation(request, seen));
    return seen.rows[0].base;
}

Patch warm_with_cutoff(float hz) {
    Patch p = presets::warm_poly();
    for (NodeSpec& n : p.nodes) {
        if (n.id == NodeId{4}) n.parameters.set(ParameterId(ParameterCode::Cutoff), MappingValue::binary32(hz));
    }
    return p;
}

// A running warm_poly whose performer changed a global control after its
// program was compiled: a continuation keeps that change unless the edit
// changed the same control, and takes everything the edit changed.
TEST(MappingInstall, ContinuationsKeepLiveControlChangesTheEditLeftAlone) {
    using G = GlobalControl;
    struct Case {
        const char* name;
        G live;
        double live_value;
        void (*edit)(Patch&);
        G edited;
        double edited_value;
        double live_after;  // the live control's value after the continuation
    };
    // In the first case the edit leaves the global controls alone: the attack stays at the
    // performer's 40 and the gain at 0.5. In the second both sides touch the attack, 40 live and 7
    // edited, and the edit wins. In the third they touch different controls and both changes
    // survive. The gain is set as a float, and 0.8 as a double is a different number, hence
    // double(0.8f).
    const Case cases[] = {
        {"cutoff only", G::Attack, 40.0, [](Patch&) {}, G::VoiceGain, 0.5, 40.0},
        {"cutoff and attack", G::Attack, 40.0, [](Patch& p) { p.voice.envelope.attack_ms = 7.0f; }, G::Attack, 7.0,
         7.0},
        {"cutoff and voice gain", G::MasterTranspose, 12.0, [](Patch& p) { p.voice.gain = 0.8f; }, G::VoiceGain,
         double(0.8f), 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto instrument = ModularInstrument::build(compiled(presets::warm_poly()), 4, 48000.0f);
        instrument->note_on(60, 0.0f, 0.8f);
        render(*instrument);
        instrument->apply_update(ModularUpdate{modular_update::GlobalControl{index_of(c.live), c.live_value}});
        ASSERT_EQ(global_controls::value(instrument->project_state(), c.live), c.live_value);
        render(*instrument);

        Patch target = warm_with_cutoff(1234.0f);
        c.edit(target);
        // The plan is made against the program the instrument runs at this moment. It is then
        // moved into the staged continuation, so it must not be used again afterwards.
        auto plan = rebind_admission::plan(instrument->program_handle(), compiled(target));
        ASSERT_TRUE(plan) << plan.error().message();
        const PreparedMappingContinuation continuation =
            testing_patch::staged_continuation(std::move(*plan), *instrument);
        ASSERT_EQ(instrument->apply_mapping_continuation(continuation), MappingContinuationStatus::Accepted);
        render(*instrument);  // a voice is observed once it rendered under the new program

        const GlobalControlState state = instrument->project_state();
        EXPECT_EQ(global_controls::value(state, c.live), c.live_after);
        EXPECT_EQ(global_controls::value(state, c.edited), c.edited_value);
        EXPECT_EQ(warm_cutoff(*instrument), 1234.0);
        EXPECT_TRUE(instrument->is_key_sounding(60)) << "the note plays on";
    }
}

}  // namespace
}  // namespace orrin::synth
