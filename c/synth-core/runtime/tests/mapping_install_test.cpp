#include "orrin/synth/modular/mapping/install/runtime.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "small_patch.hpp"

namespace orrin::synth {
namespace {

using testing_patch::compiled;
using testing_patch::small_patch;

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
    std::vector<std::size_t> nodes;
    std::vector<MappingOverlaySet> sets;

    Continuation(const Patch& from, const Patch& to, std::uint64_t voices = 3, float rate = 48000.0f)
        : source(compiled(from)), target(compiled(to)) {
        instrument = ModularInstrument::build(source, voices, rate);
        nodes = mapping_nodes(*source, *target);
        for (std::size_t i = 0; i < instrument->voices().size(); ++i) {
            sets.push_back(overlay_set_for(instrument->voices().voice(i), target, nodes));
        }
    }

    const ModularVoices& voices() const { return instrument->voices(); }
    const ProgramNodeAssets* resources() const { return voices().voice(0).resources.get(); }
    bool can(float rate = 48000.0f) const {
        return voices().can_install_mapping(*source, *target, sets, nodes, rate, resources());
    }
};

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
    std::vector<const ModulationOverlay*> prepared;
    for (const MappingOverlaySet& set : c.sets) prepared.push_back(set.overlays.at(0).get());
    {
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
    const Case cases[] = {
        {"another rate", [](Continuation&) {}},
        {"a set for another program", [](Continuation& c) { c.sets[1].program = &c.source.get(); }},
        {"a missing entry", [](Continuation& c) { c.sets[2].overlays.clear(); }},
        {"one set too few", [](Continuation& c) { c.sets.pop_back(); }},
        {"a node past the voice", [](Continuation& c) { c.nodes[0] = 99; }},
        {"a prepared overlay the new program does not ask for",
         [](Continuation& c) { c.sets[0].overlays[0].reset(); }},
    };
    for (const Case& k : cases) {
        Continuation c(modulated(50.0f), modulated(100.0f));
        k.spoil(c);
        const float rate = std::string_view(k.name) == "another rate" ? 44100.0f : 48000.0f;
        EXPECT_FALSE(c.can(rate)) << k.name;
        for (std::size_t i = 0; i < c.voices().size(); ++i) EXPECT_EQ(&c.voices().voice(i).program.get(), &c.source.get());
    }
    // A voice rebuilt at another oversampling keeps another node rate.
    Patch x2 = modulated(50.0f);
    x2.quality = RenderQuality::X2;
    Continuation c(x2, modulated(100.0f));
    c.instrument->voices().voice(0).node_rate = 48000.0f;
    EXPECT_FALSE(c.can());
    // Another instrument's resources.
    Continuation other(modulated(50.0f), modulated(100.0f));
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
    const std::vector<float> base(c.voices().voice(0).nodes[kFilterRow].controls.values().begin(),
                                  c.voices().voice(0).nodes[kFilterRow].controls.values().end());
    c.instrument->note_on(60, 0.0f, 1.0f);
    render(*c.instrument, 512);
    const NodeRuntime& filter = c.voices().voice(0).nodes[kFilterRow];
    ASSERT_TRUE(filter.modulation && filter.modulation->applied());
    ASSERT_NE(std::vector<float>(filter.controls.values().begin(), filter.controls.values().end()), base);
    ASSERT_TRUE(c.can());
    c.instrument->voices().install_mapping(c.target, c.sets, c.nodes);
    EXPECT_EQ(filter.modulation, nullptr);
    EXPECT_EQ(std::vector<float>(filter.controls.values().begin(), filter.controls.values().end()), base);
}

}  // namespace
}  // namespace orrin::synth
