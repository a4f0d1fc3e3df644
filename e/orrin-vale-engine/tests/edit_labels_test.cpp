/*
 * Checks the short label chosen for an effect kind and for a list of sound edits. An edit list
 * takes its label from the first edit that brings in something with a name of its own; other edits
 * are passed over, and a list of only those has no label. The current effect document matters when
 * an edit replaces the whole effect list, because only effects it lacks count as new.
 */
#include "orrin/service/performance/edit_labels.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "orrin/sound_design/library/current/effect_kinds.hpp"

namespace orrin::service {
namespace {

namespace sd = sound_design;
using fx::EffectKind;
using fx::EffectKindCode;

fx::EffectNodeSpec effect(std::uint32_t id, EffectKindCode code) { return {id, EffectKind::plain(code)}; }

TEST(EditLabels, EffectKindsMissingFromTheCatalogueHaveTheirOwnNames) {
    EXPECT_EQ(effect_kind_label(31), "Octave Synth");
    EXPECT_EQ(effect_kind_label(34), "Envelope Filter");
    // A code with no name of its own falls back to a general label instead of failing.
    EXPECT_EQ(effect_kind_label(200), "Output Effect");
    // For kinds the catalogue does hold, its label is the one used, so a renamed entry needs no
    // second change.
    for (const sd::EffectKindEntry& entry : sd::effect_kind_catalog()) {
        EXPECT_EQ(effect_kind_label(static_cast<std::uint8_t>(entry.kind.code())), entry.label);
    }
}

TEST(EditLabels, TheFirstEditBringingInANamedThingGivesTheLabel) {
    const fx::EffectDocument current;
    synth::NodeSpec sampler;
    sampler.id = synth::NodeId{4};
    sampler.kind = synth::NodeKind::sample_player(1);
    synth::NodeSpec oscillator;
    oscillator.kind = synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw);

    // None of these gives a label: a rename, a plain oscillator and a Gain effect.
    const std::vector<sd::SoundEdit> passed_over = {
        sd::edits::Rename{"x"}, sd::edits::AddNode{oscillator},
        sd::EffectEdit{sd::effect_edits::AddNode{effect(1, EffectKindCode::Gain)}}};
    EXPECT_EQ(edit_list_label(passed_over, current), std::nullopt);

    // The rename is skipped and the sampler wins over the asset edit, which would have given a
    // label too but comes later.
    const std::vector<sd::SoundEdit> edits = {sd::edits::Rename{"x"}, sd::edits::ReplaceNode{sampler},
                                              sd::AssetEdit{sd::asset_edits::AddSample{}}};
    EXPECT_EQ(edit_list_label(edits, current), "Sample Player");
    // Removing a sample brings nothing in, so the wavetable after it decides.
    const std::vector<sd::SoundEdit> asset = {sd::AssetEdit{sd::asset_edits::RemoveSample{1}},
                                              sd::AssetEdit{sd::asset_edits::ReplaceWavetable{}}};
    EXPECT_EQ(edit_list_label(asset, current), "Custom Audio / Wavetable Asset");

    // A whole new effect list names the first labelled effect the current list lacks.
    fx::EffectDocument held;
    held.nodes.push_back(effect(1, EffectKindCode::DynamicEqualizer));
    fx::EffectDocument next = held;
    next.nodes.push_back(effect(2, EffectKindCode::OctaveSynth));
    const std::vector<sd::SoundEdit> whole = {sd::EffectEdit{sd::effect_edits::ReplaceDocument{next}}};
    // The same edit gives two labels. Against held, node 1 is already there and the new node 2
    // counts; against an empty document node 1 is new and comes first.
    EXPECT_EQ(edit_list_label(whole, held), "Octave Synth");
    EXPECT_EQ(edit_list_label(whole, fx::EffectDocument{}), effect_kind_label(22));
}

}  // namespace
}  // namespace orrin::service
