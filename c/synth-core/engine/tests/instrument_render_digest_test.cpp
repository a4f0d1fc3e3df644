// Every instrument model plays a few notes for one second through the engine's
// block render, and each render keeps its bits on every processor tier and
// under any libm variant the loader picks. (Modular instruments are pinned
// patch by patch in the factory render digests.)
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "factory_tracks.hpp"
#include "orrin/synth/instruments/guitar/guitar_synth.hpp"
#include "orrin/synth/instruments/piano/instrument.hpp"
#include "orrin/testing/cpu_tiers.hpp"
#include "orrin/testing/render_digest.hpp"

namespace orrin::synth {
namespace {

using namespace factory_tracks;

constexpr std::uint64_t kInstrumentFrames = 48000;

// A chord building up, one note released early, one played loud enough to
// reach the master's soft clip, every note released before the end.
std::vector<TimedCommand> instrument_phrase() {
    return {
        {note_on(0, 48, 0.7f), 0}, {note_on(0, 55, 0.5f), 4800},  {note_on(0, 64, 0.9f), 9600},
        {note_off(0, 55), 14400},  {note_on(0, 72, 1.0f), 19200}, {note_off(0, 48), 28800},
        {note_off(0, 64), 33600},  {note_off(0, 72), 38400},
    };
}

// A decaying two-partial tone from exact arithmetic (no maths library): the
// sampler's own sample.
SampleDataHandle sample() {
    std::vector<float> left(4410), right(4410);
    for (std::size_t i = 0; i < left.size(); ++i) {
        const double t = double(i % 100) / 100.0, u = double(i % 37) / 37.0;
        const double decay = 1.0 - double(i) / double(left.size());
        left[i] = float(decay * (0.6 * (t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t) + 0.2 * (2.0 * u - 1.0)));
        right[i] = float(decay * 0.7 * (2.0 * t - 1.0));
    }
    return SampleData::from_channels(std::move(left), std::move(right), 44100).value();
}

// The records' zero settings are silent: each model takes audible ones.
AdditiveConfig additive() {
    AdditiveConfig c;
    c.partial_count = 12;
    c.rolloff_db_per_oct = 4.5f;
    c.odd_even_bias = 0.3f;
    c.inharmonicity = 0.002f;
    c.brightness_decay = 0.6f;
    c.gain = 0.8f;
    return c;
}

SamplerConfig sampler() {
    SamplerConfig c;
    c.root_pitch = 60;
    c.tune_cents = 7.0f;
    c.loop_mode = SamplerLoopMode::Forward;
    c.loop_start_frame = 1000;
    c.loop_end_frame = 4000;
    c.gain = 0.9f;
    return c;
}

GuitarStringConfig guitar_string() {
    return GuitarStringConfig{.guitar = default_guitar_config(), .base_open_midi = 40, .capo = 2, .string_index = 1};
}

struct Model {
    std::string_view name;
    InstrumentKindSpec settings;
    std::uint64_t digest;
};

// clang-format off
std::vector<Model> models() {
    return {
        {"subtractive", default_subtractive_config(), 3190147873999670133ull},
        {"additive", additive(), 17694956577720517249ull},
        {"fm", default_fm_config(), 15335379831593721393ull},
        {"pluck", PluckConfig{}, 9948736804151240705ull},
        {"guitar", default_guitar_config(), 13599332779491412485ull},
        {"sampler", SamplerInstrumentSpec{sampler(), sample()}, 6489233673457058362ull},
        {"piano", PianoInstrumentSpec{default_piano_config(), std::nullopt}, 429088688921620320ull},
        {"guitar-string", guitar_string(), 674127175042236069ull},
    };
}
// clang-format on

std::uint64_t render_digest(const InstrumentKindSpec& settings) {
    Engine engine = engine_of({InstrumentSpec{settings, 4}});
    std::uint64_t at = 0;
    Rendered out;
    render(engine, at, kInstrumentFrames, instrument_phrase(), out, 480);
    EXPECT_EQ(out.left.size(), kInstrumentFrames);
    return orrin::testing::digest(out.right, orrin::testing::digest(out.left));
}

bool all_pinned(bool report) {
    bool same = true;
    for (const Model& m : models()) {
        const std::uint64_t got = render_digest(m.settings);
        same = same && got == m.digest;
        if (report) {
            EXPECT_EQ(got, m.digest) << "{\"" << m.name << "\", ..., " << got << "ull},";
        }
    }
    return same;
}

TEST(InstrumentRenderDigest, EveryModelRendersAsPinned) {
    ASSERT_EQ(models().size(), std::variant_size_v<InstrumentKindSpec> - 1) << "pin the new model's render";
    all_pinned(true);
}

TEST(InstrumentRenderDigest, EveryModelKeepsItsBitsOnEveryProcessorTier) {
    orrin::testing::expect_on_every_tier([] { return all_pinned(false); });
}

}  // namespace
}  // namespace orrin::synth
