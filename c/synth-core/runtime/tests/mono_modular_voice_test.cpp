/*
 * Runs small patches through the mono voice and through the voice bank that holds either that
 * voice or a pool. The mono tests follow one path: a note joins the held list, the priority picks
 * the note to play, and a release falls back to a note still held, with or without a retrigger.
 * The bank tests send the same calls to both variants, then check staged rendering, probes and the
 * layout comparison. Compiled program, storage recipe and node assets go into a bank in that
 * order, and the recipe must have succeeded first.
 */
#include "orrin/synth/voice/mono/voice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "orrin/synth/modular/nodes/resources/program_assets.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"
#include "orrin/synth/modular/storage/plan.hpp"
#include "orrin/synth/observation/probe.hpp"
#include "orrin/synth/voice/allocation/bank.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "small_patch.hpp"

namespace orrin::synth {
namespace {

// Everything else, the glide included, keeps its default, so tests about glides set the law
// themselves.
MonoConfig config(NotePriority priority, bool legato = true) {
    MonoConfig c;
    c.priority = priority;
    c.legato = legato;
    return c;
}

// A null configuration gives a pool of the asked size. Otherwise the configuration goes into both
// the patch and the layout, so the compiled program and the storage plan describe the same voice.
ModularVoices bank(const MonoConfig* mono, std::uint64_t voices = 4) {
    Patch patch = testing_patch::small_patch();
    if (mono != nullptr) patch.play_mode.mono = *mono;
    const auto program = testing_patch::compiled(patch);
    const VoiceLayout layout = mono != nullptr ? VoiceLayout{MonoVoiceLayout{*mono}} : PooledVoiceLayout{voices};
    const auto recipe = plan_runtime_storage(*program, voices, layout, 48000.0f);
    // This has to be EXPECT, because ASSERT returns without a value and the function must return a
    // bank.
    EXPECT_TRUE(recipe.status);
    return ModularVoices::build(program, recipe, NodeStateAssets{});
}

// The note the voice is playing now, which can differ from the last key pressed.
float key_of(const MonoModularVoice& m) { return m.voice().note; }

TEST(MonoModularVoice, FollowsTheSelectionLegatoOrRetriggered) {
    for (const bool legato : {true, false}) {
        // With the highest key preferred, 67 takes over from 60, and releasing 67 must bring back
        // 60, which is still held.
        const MonoConfig c = config(NotePriority::HighestKey, legato);
        ModularVoices voices = bank(&c);
        MonoModularVoice& m = *voices.mono();
        ASSERT_TRUE(m.note_on(60, 0.0f, 0.8f));
        ASSERT_TRUE(m.note_on(67, 0.0f, 0.8f));
        EXPECT_EQ(key_of(m), 67.0f);
        std::vector<float> l(2000), r(2000);
        m.render(l, r);  // well into decay
        const auto serial = m.voice().note_serial;
        const AdsrStage stage = m.voice().envelope.stage();
        // The envelope has to be past its attack. Otherwise a retrigger, which goes back to
        // Attack, would look the same as legato, which leaves the stage alone.
        ASSERT_NE(stage, AdsrStage::Attack);
        ASSERT_TRUE(m.note_off(67));
        EXPECT_EQ(key_of(m), 60.0f) << legato;
        EXPECT_TRUE(m.note_changed());
        EXPECT_TRUE(m.is_key_sounding(60));
        EXPECT_FALSE(m.is_key_sounding(67));
        if (legato) {
            // Legato changes the pitch within the same note: serial and envelope stage both stay.
            // The other branch expects a new serial and a new attack.
            EXPECT_EQ(m.voice().note_serial, serial);
            EXPECT_EQ(m.voice().envelope.stage(), stage);
        } else {
            EXPECT_NE(m.voice().note_serial, serial);
            EXPECT_EQ(m.voice().envelope.stage(), AdsrStage::Attack);
        }
        // Velocity 0 for the held key releases it; the voice goes into release.
        EXPECT_TRUE(m.note_on(60, 0.0f, 0.0f));
        // No longer gated but still sounding: nothing is held any more, and the release tail keeps
        // the voice active.
        EXPECT_FALSE(m.gated());
        EXPECT_TRUE(m.sounds());
        EXPECT_EQ(m.held().count(), 0u);
    }
}

TEST(MonoModularVoice, PedalKeepsTheReleasedNoteGatedUntilItLifts) {
    const MonoConfig c = config(NotePriority::Last);
    ModularVoices voices = bank(&c);
    MonoModularVoice& m = *voices.mono();
    // The pedal goes down before the note, so the key release leaves the gate open and lifting the
    // pedal is what closes it.
    m.sustain_pedal(true);
    ASSERT_TRUE(m.note_on(64, 0.0f, 1.0f));
    ASSERT_TRUE(m.note_off(64));
    EXPECT_TRUE(m.gated());
    m.sustain_pedal(false);
    EXPECT_FALSE(m.gated());
    EXPECT_TRUE(m.sounds());
    // A note already held is ignored; one not held answers whether it sounds.
    ASSERT_TRUE(m.note_on(62, 0.0f, 1.0f));
    EXPECT_FALSE(m.note_on(62, 0.0f, 1.0f));
    // Id 5 was never started, so there is nothing to release and nothing sounds under it.
    EXPECT_FALSE(m.key_up(5, std::nullopt));
    // An independent note with a hold group stays until the group lifts.
    ASSERT_TRUE(m.start_identified(NoteStart{9, 70, 0.0f, 1.0f, {}}, Expression{}));
    // A second start with an id that is already held is refused, like a repeated key.
    EXPECT_FALSE(m.start_identified(NoteStart{9, 70, 0.0f, 1.0f, {}}, Expression{}));
    EXPECT_TRUE(m.is_note_sounding(9));
    // The release names a hold group, so the note stays in the held list and goes on sounding
    // until that group is lifted.
    EXPECT_TRUE(m.key_up(9, HoldGroup{2}));
    EXPECT_TRUE(m.is_note_sounding(9));
    m.lift_hold(2);
    EXPECT_FALSE(m.held().find(HeldIdentity::of_note(9)));
    // Key 62 has been held since before note 9 started, so the selection falls back to it.
    EXPECT_EQ(key_of(m), 62.0f);
}

TEST(MonoModularVoice, RefusesTheNoteThatOverflowsTheHeldList) {
    const MonoConfig c = config(NotePriority::Last);
    ModularVoices voices = bank(&c);
    MonoModularVoice& m = *voices.mono();
    // All 64 share pitch 60 and are told apart by id alone. The 65th is refused and leaves the
    // held list as it was.
    for (NoteId id = 1; id <= 64; ++id) ASSERT_TRUE(m.start_identified(NoteStart{id, 60, 0.0f, 1.0f, {}}, {}));
    EXPECT_FALSE(m.start_identified(NoteStart{65, 60, 0.0f, 1.0f, {}}, {}));
    // Keys have room of their own beside the identified notes: all 128 fit although the other part
    // is full, which gives 64 + 128 = 192 held notes. Key 60 is accepted too, since a key and an
    // identified note of the same pitch are separate entries.
    for (std::uint8_t key = 0; key < 128; ++key) ASSERT_TRUE(m.note_on(key, 0.0f, 1.0f)) << int(key);
    EXPECT_EQ(m.held().count(), 192u);
    m.all_sound_off();
    EXPECT_FALSE(m.sounds());
    EXPECT_EQ(m.held().count(), 0u);
}

TEST(MonoModularVoice, AppliesOnlyValidGlidesAndFallsBackAtConstruction) {
    MonoConfig invalid = config(NotePriority::LowestKey, false);
    // The negative rate makes the whole configuration invalid, not just its glide.
    invalid.glide.law = LinearGlideControls{-1.0f, 36.0f};
    const MonoConfig last = config(NotePriority::Last);
    ModularVoices source = bank(&last);
    // The constructor cannot refuse, so it replaces the invalid configuration with the default
    // one. The voice is moved out of its bank, which is not used again after this.
    const MonoModularVoice fallback(std::move(source.mono()->voice()), invalid);
    EXPECT_EQ(fallback.config(), default_mono_config());

    MonoConfig linear = config(NotePriority::Last);
    linear.glide.law = LinearGlideControls{5.0f, 7.0f};
    ModularVoices voices = bank(&linear);
    MonoModularVoice& m = *voices.mono();
    ASSERT_TRUE(m.voice().glide);
    // A refused change leaves the earlier configuration fully in place.
    EXPECT_FALSE(m.apply_config(invalid));
    EXPECT_EQ(m.config(), linear);
    // Off glides as linear 24 up and 36 down.
    ASSERT_TRUE(m.apply_config(default_mono_config()));
    // The coefficients depend on the sample rate, so the expected ones are computed at the voice's
    // own node rate.
    const SlewState expected = SlewState::create(SlewLawMode::Rates, {24.0f, 36.0f, 0.0f}, m.voice().node_rate);
    EXPECT_EQ(m.voice().glide->law.rise_coefficient, expected.rise_coefficient);
    EXPECT_EQ(m.voice().glide->law.fall_coefficient, expected.fall_coefficient);
}

TEST(ModularVoices, DispatchesToTheVariantWithoutAllocating) {
    const MonoConfig c = config(NotePriority::Last);
    ModularVoices mono = bank(&c);
    ModularVoices pooled = bank(nullptr, 4);
    EXPECT_TRUE(mono.is_mono());
    EXPECT_EQ(pooled.size(), 4u);
    std::vector<float> l(64), r(64);
    for (ModularVoices* v : {&mono, &pooled}) {
        // One guard for each variant, covering every call in the loop body from the first note to
        // the reset.
        testing::AllocationGuard guard;
        v->note_on(60, 0.0f, 1.0f);
        v->note_on(64, 0.0f, 1.0f);
        (void)v->start_identified(NoteStart{3, 67, 0.0f, 1.0f, {}}, Expression{0.5f, 0, 0, 0});
        v->render(l, r);
        v->sustain_pedal(true);
        v->note_off(60);
        v->sustain_pedal(false);
        v->set_transport(TransportState{});
        // The NaN must arrive in the voices as it is; the loop below finds it in input 1 beside
        // the plain 0.25 in input 0.
        v->set_performance_controls({0.25f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f});
        v->set_node_parameter(1, 0, MappingValue::binary32(800.0f));
        v->set_pitch_offset(2.0);
        for (std::size_t i = 0; i < v->size(); ++i) {
            EXPECT_EQ(v->voice(i).performance.inputs[0], 0.25f);
            EXPECT_TRUE(std::isnan(v->voice(i).performance.inputs[1]));
            EXPECT_EQ(v->voice(i).pitch_offset_setting, 2.0);
        }
        const std::size_t active = v->active_count();
        // The pool gives each of the three notes a voice, and the released key 60 still counts
        // while its tail sounds. The mono bank has one voice for all of them.
        EXPECT_EQ(active, v->is_mono() ? 1u : 3u);
        // This holds for the mono bank too: note 3 started last, and the last note has priority.
        EXPECT_TRUE(v->is_note_sounding(3));
        v->all_notes_off();
        // Ending the notes can leave release tails; the reset is what brings the count of active
        // voices to zero.
        v->reset();
        EXPECT_EQ(v->active_count(), 0u);
    }
}

// A staged frame sums the producing voices in slot order and keeps each
// one's samples; a probe finds the voice its selector names.
TEST(ModularVoices, RendersStagedFramesAndFindsTheObservedVoice) {
    ModularVoices pooled = bank(nullptr, 4);
    pooled.note_on(60, 0.0f, 1.0f);
    ASSERT_TRUE(pooled.start_identified(NoteStart{3, 67, 0.0f, 1.0f, {}}, std::nullopt));
    std::array<std::array<float, 2>, 4> samples{};
    std::array<std::uint8_t, 4> contributed{};
    for (int frame = 0; frame < 32; ++frame) {
        float left = 0.0f;
        float right = 0.0f;
        NodeWorkTally work;
        // Cleared for every frame, so that a mark from an earlier frame cannot count as a voice
        // producing now.
        contributed.fill(0);
        testing::AllocationGuard guard;
        ASSERT_TRUE(pooled.render_block(left, right, work, {samples, contributed}));
        float sum = 0.0f;
        int producing = 0;
        for (std::size_t v = 0; v < 4; ++v) {
            if (contributed[v] == 0) continue;
            sum += samples[v][0];
            ++producing;
        }
        EXPECT_EQ(producing, 2);
        // Compared exactly: the test adds the same samples in the same slot order, so there is no
        // rounding difference to allow for.
        EXPECT_EQ(sum, left);
    }

    // A selector needs at most one of slot and note; callers pass zero for the other.
    const auto probe = [](ProbeRequest::Voice voice, std::uint8_t slot, std::uint64_t note) {
        ProbeRequest r;
        r.voice = voice;
        r.slot = slot;
        r.note = note;
        return r;
    };
    const auto note = pooled.observe(probe(ProbeRequest::Voice::Note, 0, 3));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->identified);
    EXPECT_EQ(note->note, 3u);
    EXPECT_EQ(note->voice->note, 67.0f);
    EXPECT_TRUE(pooled.observe(probe(ProbeRequest::Voice::Sounding, 0, 0)));
    // No note with id 4 was started, so the probe finds nothing and does not fall back to another
    // voice.
    EXPECT_FALSE(pooled.observe(probe(ProbeRequest::Voice::Note, 0, 4)));

    const MonoConfig c = config(NotePriority::Last);
    ModularVoices mono = bank(&c);
    EXPECT_FALSE(mono.observe(probe(ProbeRequest::Voice::Sounding, 0, 0))) << "nothing sounds yet";
    mono.note_on(60, 0.0f, 1.0f);
    const struct {
        ProbeRequest request;
        bool found;
    } cases[] = {
        {probe(ProbeRequest::Voice::Sounding, 0, 0), true},
        {probe(ProbeRequest::Voice::Slot, 0, 0), true},
        {probe(ProbeRequest::Voice::Slot, 1, 0), false},
        {probe(ProbeRequest::Voice::Note, 0, 0), false},  // a key, not an identified note
    };
    for (const auto& [request, found] : cases) {
        const auto observed = mono.observe(request);
        ASSERT_EQ(observed.has_value(), found) << static_cast<int>(request.voice) << " " << int(request.slot);
        if (found) {
            // The observation points at the bank's own voice rather than at a copy.
            EXPECT_EQ(observed->voice, &mono.voice(0));
        }
    }
}

TEST(ModularVoices, SameLayoutNeedsTheSameProgramResourcesRatesAndShape) {
    const auto program = testing_patch::compiled(testing_patch::small_patch());
    const auto recipe = plan_runtime_storage(*program, 2, PooledVoiceLayout{2}, 48000.0f);
    ASSERT_TRUE(recipe.status);
    auto resources = testing_patch::node_assets(*program, 48000.0f);
    const ModularVoices owner = ModularVoices::build(program, recipe, resources);
    const ModularVoices twin = ModularVoices::build(program, recipe, resources);
    // Owner and twin share one program, one recipe and one set of assets. Each bank after them
    // changes a single one of these, and that must be enough to tell them apart.
    EXPECT_TRUE(owner.same_layout(twin));
    const ModularVoices elsewhere =
        ModularVoices::build(program, recipe, testing_patch::node_assets(*program, 48000.0f));
    // The assets were made in the same way but separately, so equal contents are not enough. The
    // same goes for the recompiled program below.
    EXPECT_FALSE(owner.same_layout(elsewhere));
    const auto recompiled = testing_patch::compiled(testing_patch::small_patch());
    EXPECT_FALSE(owner.same_layout(ModularVoices::build(recompiled, recipe, resources)));
    const auto slower = plan_runtime_storage(*program, 2, PooledVoiceLayout{2}, 44100.0f);
    EXPECT_FALSE(owner.same_layout(ModularVoices::build(program, slower, resources)));
    const MonoConfig c = config(NotePriority::Last);
    // Mono against pooled is checked from both sides, since the comparison must not depend on
    // which bank is asked.
    EXPECT_FALSE(owner.same_layout(bank(&c)));
    EXPECT_FALSE(bank(&c).same_layout(owner));
}

}  // namespace
}  // namespace orrin::synth
