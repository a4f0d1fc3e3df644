/*
 * Checks that copying one modular voice over another carries over what rendering depends on, by
 * comparing raw sample bits from both voices after the copy. The source voice lives in an
 * instrument and the target in a separate bank built from the same program, recipe and resources,
 * a match copy_voice relies on. The second test breaks that match one field at a time and expects
 * the process to stop, while a differing rate only makes the copy return false.
 */
#include "orrin/synth/modular/runtime/state/checkpoint.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/modular/runtime/operations.hpp"
#include "orrin/synth/voice/allocation/bank.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "small_patch.hpp"

namespace orrin::synth {
namespace {

using testing_patch::compiled;

// Renders on from the voice's current state, so a call advances the voice. Bits are compared
// instead of floats because NaN never equals itself and -0 equals +0.
std::vector<std::uint32_t> render_bits(ModularVoice& voice, std::size_t frames) {
    std::vector<float> l(frames), r(frames);
    modular_voice::render(voice, l, r);
    std::vector<std::uint32_t> bits;
    for (std::size_t i = 0; i < frames; ++i) {
        bits.push_back(std::bit_cast<std::uint32_t>(l[i]));
        bits.push_back(std::bit_cast<std::uint32_t>(r[i]));
    }
    return bits;
}

// Every factory patch: a voice played for a random while, copied into a fresh
// checkpoint voice built with the instrument's resources, then both rendered
// on: the same bits, both ways round.
TEST(VoiceCheckpoint, ACopiedVoiceRendersTheSameBitsForEveryFactoryPatch) {
    std::mt19937 random(20261217);
    for (const presets::FactoryPatch& entry : presets::factory_patches()) {
        SCOPED_TRACE(entry.identifier);
        const auto live = ModularInstrument::build(compiled(entry.build()), 2, 48000.0f);
        // Keys run from 48 to 71 and velocities from 0.5 to 0.99.
        live->note_on(static_cast<std::uint8_t>(48 + random() % 24), 0.0f, 0.5f + float(random() % 50) / 100.0f);
        std::vector<float> l(1 + random() % 700), r(l.size());
        live->render(l, r);
        ModularVoice& source = live->voices().voice(0);
        ModularVoices bank = ModularVoices::build(source.program, live->recipe(), source.resources);
        ModularVoice& checkpoint = bank.voice(0);
        {
            // The guard covers the copy alone, since render_bits fills vectors and has to
            // allocate.
            testing::AllocationGuard guard;
            ASSERT_TRUE(modular_voice::copy_voice(checkpoint, source));
        }
        const std::size_t frames = 64 + random() % 400;
        EXPECT_EQ(render_bits(checkpoint, frames), render_bits(source, frames));
        // Both voices have moved on by the same number of frames, so this tests the copy from bank
        // to instrument at a later state.
        ASSERT_TRUE(modular_voice::copy_voice(source, checkpoint));
        EXPECT_EQ(render_bits(checkpoint, 64), render_bits(source, 64));
    }
}

// Voices of one program and resources never differ in shape: a copy between
// two that do is a broken invariant, not a refusal.
TEST(VoiceCheckpoint, ShapeDifferencesBetweenVoicesOfOneProgramStop) {
    const auto live = ModularInstrument::build(compiled(presets::factory_patches().front().build()), 2, 48000.0f);
    const ModularVoice& source = live->voices().voice(0);
    struct Case {
        const char* message;
        void (*damage)(ModularVoice&);
    };
    const Case cases[] = {
        {"same program binds play mode", [](ModularVoice& v) { v.glide.emplace(); }},
        {"same program and resources bind transport shape", [](ModularVoice& v) { v.delay_lines.emplace(); }},
        {"checkpoint input lengths", [](ModularVoice& v) { v.inputs.push_back(0.0f); }},
        {"checkpoint node kind", [](ModularVoice& v) { v.nodes.front().state = NodeState(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ModularVoices bank = ModularVoices::build(source.program, live->recipe(), source.resources);
        ModularVoice& damaged = bank.voice(0);
        // An undamaged copy has to succeed first, so that the stop below can only come from the
        // damage.
        ASSERT_TRUE(modular_voice::copy_voice(damaged, source));
        c.damage(damaged);
        EXPECT_DEATH((void)modular_voice::copy_voice(damaged, source), c.message);
    }
    // Another rate is another layout: refused, nothing copied.
    ModularVoices bank = ModularVoices::build(source.program, live->recipe(), source.resources);
    bank.voice(0).rate = 44100.0f;
    EXPECT_FALSE(modular_voice::copy_voice(bank.voice(0), source));
}

}  // namespace
}  // namespace orrin::synth
