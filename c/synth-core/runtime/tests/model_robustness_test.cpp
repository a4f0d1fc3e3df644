// Settings reach the models from scenes, projects, presets and hosts: any bit
// pattern must give a working instrument with finite output, and the real-time
// operations must never touch the heap.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "orrin/synth/instrument/sustain/sustain_hold.hpp"
#include "orrin/synth/instruments/guitar/guitar_string.hpp"
#include "orrin/synth/instruments/guitar/guitar_synth.hpp"
#include "orrin/synth/instruments/models/fm.hpp"
#include "orrin/synth/instruments/models/pluck.hpp"
#include "orrin/synth/instruments/models/subtractive.hpp"
#include "orrin/synth/instruments/piano/instrument.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// Fills an object with random bytes and then overwrites about one 32-bit word in three with a
// special one. Only whole words are replaced: with a size of 10, those at 0 and 4 may be, while
// bytes 8 and 9 stay random. Copying bytes into the result needs a trivially copyable T.
template <class T>
T random_bits(std::mt19937& rng) {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
    // Mostly special values, where the faults hide.
    for (std::size_t at = 0; at + 4 <= sizeof(T); at += 4) {
        if (rng() % 3 != 0) continue;
        const std::uint32_t special[] = {0x7FC00001u, 0xFF800000u, 0x7F800000u, 0x7F7FFFFFu, 0x00000001u, 0x80000000u};
        std::memcpy(bytes + at, &special[rng() % 6], 4);
    }
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

bool all_finite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// The models' constructors take different arguments, and if constexpr compiles only the branch
// that fits Model. Model can't be deduced from the arguments, so callers name both types. The
// string model takes no voice count, and voices is dropped there.
template <class Config, class Model>
std::unique_ptr<Instrument> build(const Config& config, std::size_t voices, float rate) {
    if constexpr (std::is_same_v<Model, GuitarStringInstrument>) {
        return std::make_unique<Model>(config, rate);
    } else if constexpr (std::is_same_v<Model, PianoInstrument>) {
        return std::make_unique<Model>(voices, std::nullopt, config, rate);
    } else {
        return std::make_unique<Model>(config, voices, rate);
    }
}

// Plays one randomly configured instrument through four rounds of notes, render, settings change
// and render. A failed ASSERT leaves this helper only; the calling loop goes on to the next model.
template <class Config, class Model>
void check_random_settings(std::mt19937& rng) {
    // The rate may be ordinary, low, any bit pattern or zero, and the voice count drawn below runs
    // from 0 to 79, so a request for no voices must work as well.
    const float rates[] = {48000.0f, 8000.0f, std::bit_cast<float>(static_cast<std::uint32_t>(rng())), 0.0f};
    const auto built = build<Config, Model>(random_bits<Config>(rng), rng() % 80, rates[rng() % 4]);
    Instrument& inst = *built;
    std::vector<float> left(300), right(300);
    for (int round = 0; round < 4; ++round) {
        inst.note_on(static_cast<std::uint8_t>(rng()), random_bits<float>(rng), random_bits<float>(rng));
        // The note before this one is random in each argument; this one has a key from 0 to 127
        // and an ordinary velocity, but its second argument stays random.
        inst.note_on(static_cast<std::uint8_t>(rng() % 128), random_bits<float>(rng), 0.9f);
        inst.render(left, right);
        ASSERT_TRUE(all_finite(left) && all_finite(right));
        inst.apply_update(random_bits<Config>(rng));
        inst.render(left, right);
        ASSERT_TRUE(all_finite(left) && all_finite(right));
        // Silenced after the third round, so the last round starts notes on an instrument that was
        // just cut off.
        if (round == 2) inst.all_sound_off();
    }
}

TEST(ModelRobustness, RandomSettingsBitPatternsGiveFiniteOutput) {
    // One seeded generator feeds the models in turn, so adding or moving a model changes the
    // settings that later ones receive.
    std::mt19937 rng(20261216);
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE(i);
        check_random_settings<SubtractiveConfig, SubtractiveInstrument>(rng);
        check_random_settings<FmConfig, FmInstrument>(rng);
        check_random_settings<PluckConfig, PluckInstrument>(rng);
        check_random_settings<GuitarConfig, GuitarInstrument>(rng);
        check_random_settings<GuitarStringConfig, GuitarStringInstrument>(rng);
        check_random_settings<PianoConfig, PianoInstrument>(rng);
    }
}

void exercise(Instrument& inst, const InstrumentUpdate& update) {
    // Allocated before the guard starts. The update is also built by the caller, so only the
    // instrument's own work is counted.
    std::vector<float> left(512), right(512);
    testing::AllocationGuard guard;
    inst.set_transport(TransportState{});
    inst.sustain_pedal(true);
    // Forty keys against at most 16 requested voices, so running out of voices is covered by the
    // count too.
    for (std::uint8_t key = 40; key < 80; ++key) inst.note_on(key, 3.0f, 0.8f);
    inst.render(left, right);
    inst.note_off(50);
    inst.sustain_pedal(false);
    inst.apply_update(update);
    inst.render_offline(left, right);
    inst.handle_note_event(identified::Off{3});
    inst.all_notes_off();
    inst.render(left, right);
    inst.all_sound_off();
    inst.render(left, right);
    inst.reset();
    const auto counts = guard.counts();
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
}

TEST(ModelRobustness, RealTimeOperationsDoNotAllocate) {
    SubtractiveInstrument subtractive(default_subtractive_config(), 16, 48000.0f);
    exercise(subtractive, InstrumentUpdate(default_subtractive_config()));
    FmInstrument fm(default_fm_config(), 16, 48000.0f);
    exercise(fm, InstrumentUpdate(default_fm_config()));
    PluckInstrument pluck(PluckConfig{}, 16, 48000.0f);
    exercise(pluck, InstrumentUpdate(PluckConfig{}));
    GuitarInstrument guitar(default_guitar_config(), 16, 48000.0f);
    exercise(guitar, InstrumentUpdate(default_guitar_config()));
    GuitarStringConfig string_config{
        .guitar = default_guitar_config(), .base_open_midi = 40, .capo = 0, .string_index = 2};
    GuitarStringInstrument string(string_config, 48000.0f);
    exercise(string, InstrumentUpdate(string_config));
    PianoInstrument modal_piano(16, std::nullopt, default_piano_config(), 48000.0f);
    exercise(modal_piano, InstrumentUpdate(default_piano_config()));
    // This piano gets a bank of samples at 44100 while it runs at 48000; the one before it was
    // built without a bank.
    auto sample = SampleData::from_channels(std::vector<float>(4800, 0.25f), std::vector<float>(4800, -0.25f), 44100);
    PianoInstrument sampled_piano(16, *PianoBank::create({PianoBankLayer{.sample = *sample}}), default_piano_config(),
                                  48000.0f);
    exercise(sampled_piano, InstrumentUpdate(default_piano_config()));
    SustainHoldInstrument wrapped(std::make_unique<FmInstrument>(default_fm_config(), 8, 48000.0f));
    // The update holds subtractive settings while the wrapped instrument is an FM one, so a
    // mismatched update must not allocate either.
    exercise(wrapped, InstrumentUpdate(default_subtractive_config()));
}

}  // namespace
}  // namespace orrin::synth
