// The block render draws a graph node by node over runs of sub-samples; the
// single-frame render steps the whole graph sub-sample by sub-sample. Both
// must give every sample the same bits, whatever the host block size, and
// the block render of a playing voice must not allocate.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"
#include "orrin/synth/modular/runtime/state/render.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr std::size_t kVoices = 2;

struct Take {
    std::vector<float> left;
    std::vector<float> right;
};

using Render = void (*)(ModularVoice& voice, std::size_t frames, std::size_t block, Take& take);

// Frame after frame through the single-frame render (the sub-sample route).
void by_frames(ModularVoice& voice, std::size_t frames, std::size_t, Take& take) {
    for (std::size_t f = 0; f < frames; ++f) {
        std::array<float, 2> frame{};
        if (voice_sounds(voice)) {
            NodeWorkTally work;
            frame = modular_voice::render_ordinary(voice, work);
        }
        take.left.push_back(frame[0]);
        take.right.push_back(frame[1]);
    }
}

// Host blocks of `block` frames through the block render.
void by_blocks(ModularVoice& voice, std::size_t frames, std::size_t block, Take& take) {
    for (std::size_t at = 0; at < frames; at += block) {
        const std::size_t n = std::min(block, frames - at);
        const std::size_t from = take.left.size();
        take.left.resize(from + n, 0.0f);
        take.right.resize(from + n, 0.0f);
        modular_voice::render_voice_into(voice, std::span(take.left).subspan(from, n),
                                         std::span(take.right).subspan(from, n));
    }
}

// What a test changes on the instrument before each segment (0..4).
using Changes = void (*)(ModularInstrument& instrument, int segment);

// Two notes of an instrument of two voices through attack, a release, a
// fade-out of the second voice and the tails.
std::vector<Take> play(const compile::CompiledPatchHandle& program, Render render, std::size_t block, Changes changes) {
    auto instrument = ModularInstrument::build(program, kVoices, 48000.0f);
    ModularVoices& voices = instrument->voices();
    std::vector<Take> takes(voices.size());
    int segments = 0;
    const auto segment = [&](std::size_t frames) {
        if (changes != nullptr) changes(*instrument, segments);
        ++segments;
        for (std::size_t v = 0; v < voices.size(); ++v) render(voices.voice(v), frames, block, takes[v]);
    };
    instrument->note_on(60, 0.0f, 0.9f);
    instrument->note_on(67, 12.0f, 0.5f);
    segment(2999);
    instrument->note_off(60);
    segment(2500);
    voices.voice(voices.size() - 1).fade_out();
    segment(700);
    instrument->note_off(67);
    segment(4000);
    return takes;
}

bool same_run_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return std::ranges::equal(
        a, b, [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); });
}

// The block render at several host block sizes against the frame render.
void expect_sub_sample_bits(const compile::CompiledPatchHandle& program, Changes changes = nullptr) {
    const std::vector<Take> reference = play(program, by_frames, 1, changes);
    bool sounded = false;
    for (const Take& take : reference) {
        sounded = sounded || std::ranges::any_of(take.left, [](float x) { return x != 0.0f; });
    }
    EXPECT_TRUE(sounded);
    for (const std::size_t block : {1, 3, 64, 257, 4096}) {
        SCOPED_TRACE(block);
        const std::vector<Take> runs = play(program, by_blocks, block, changes);
        ASSERT_EQ(runs.size(), reference.size());
        for (std::size_t v = 0; v < runs.size(); ++v) {
            EXPECT_TRUE(same_run_bits(runs[v].left, reference[v].left)) << "voice " << v;
            EXPECT_TRUE(same_run_bits(runs[v].right, reference[v].right)) << "voice " << v;
        }
    }
}

TEST(RunRender, EveryFactoryPatchKeepsTheSubSampleBitsAtEveryHostBlockSize) {
    for (const presets::FactoryPatch& factory : presets::factory_patches()) {
        SCOPED_TRACE(std::string(factory.identifier));
        auto program = compile::compile_patch(factory.build(), nullptr, nullptr);
        ASSERT_TRUE(program) << program.error().message();
        expect_sub_sample_bits(*program);
    }
}

std::string node(int id, std::string_view kind, std::string_view parameters = "{}") {
    return fmt::format(R"({{"id":{},"kind":{{"type":"{}"}},"parameters":{}}})", id, kind, parameters);
}

std::string link(int from, int from_port, int to, int to_port, double scale = 1.0) {
    return fmt::format(R"({{"from":{{"node":{},"port":{}}},"to":{{"node":{},"port":{}}},"scale":{},"offset":0.0}})",
                       from, from_port, to, to_port, scale);
}

// A patch of the given nodes, cables and routes (each a JSON list's items)
// at `quality`, with a short voice envelope; `extra` adds top-level fields.
Result<compile::CompiledPatchHandle, PatchError> patch_json(std::string_view quality, int output,
                                                            const std::string& nodes, const std::string& cables,
                                                            const std::string& routes, const std::string& extra = "") {
    return compile_patch_json(fmt::format(
        R"({{"schema_version":46,"name":"r","quality":"{}","nodes":[{}],"cables":[{}],"modulations":[{}],)"
        R"("output":{},{}"voice":{{"envelope":{{"attack_ms":1,"decay_ms":50,"sustain":0.7,"release_ms":20}},)"
        R"("velocity_amount":1,"gain":1}}}})",
        quality, nodes, cables, routes, output, extra));
}

// A parameter write between segments.
void set(ModularInstrument& instrument, std::uint32_t node, const char* name, float value) {
    const auto parameter = ParameterId::parse(name);
    ASSERT_TRUE(parameter.has_value()) << name;
    EXPECT_TRUE(instrument.set_parameter({node, *parameter}, MappingValue::binary32(value))) << name;
}

// Unit delays in and out of cycles, at x2. A cycle 1 → 4 → 3 → 1 (the
// operator's phase modulated by its own shaped output one sub-sample late),
// joined by a second one, 1 → 9 → a route into the operator's depth; delay
// 6 behind the operator, read by the mixer and, through a route, by the LFO
// inside the cycle; delay 7 read by nothing; the right channel reads delay 3
// after the cycle.
TEST(RunRender, UnitDelaysKeepTheSubSampleOrderOfTheirCycles) {
    const std::string nodes =
        node(1, "fm_operator") + "," + R"({"id":2,"kind":{"type":"lfo","shape":"triangle"},"parameters":{"rate":5}})" +
        "," + node(3, "unit_delay") + "," + node(4, "vca") + "," + node(5, "mixer") + "," + node(6, "unit_delay") +
        "," + node(7, "unit_delay") + "," + node(8, "output") + "," + node(9, "unit_delay");
    const std::string cables = link(3, 0, 1, 3, 0.7) + "," + link(1, 0, 4, 0) + "," + link(2, 0, 4, 1) + "," +
                               link(4, 0, 3, 0) + "," + link(4, 0, 5, 0) + "," + link(6, 0, 5, 1, 0.5) + "," +
                               link(1, 0, 6, 0) + "," + link(4, 0, 7, 0) + "," + link(5, 0, 8, 0) + "," +
                               link(3, 0, 8, 1) + "," + link(1, 0, 9, 0);
    const std::string routes =
        R"({"from":{"node":6,"port":0},"target":{"node":2,"parameter":"rate"},"scale":3.0,"offset":0.0},)"
        R"({"from":{"node":9,"port":0},"target":{"node":1,"parameter":"phase_mod_depth"},"scale":0.5,"offset":0.0})";
    auto program = patch_json("x2", 8, nodes, cables, routes);
    ASSERT_TRUE(program) << program.error().message();
    ASSERT_EQ((*program)->unit_delay_order.size(), 4u);
    expect_sub_sample_bits(*program);
}

// Utilities and envelopes whose controls hold take their own loops over a
// run, and outputs are clamped once per run. Every utility kind and math
// operation; an envelope gated by an operator's sine (edges inside runs), one by
// the note; values far out of range clamped, one read raw by a route into
// the output level; parameter writes between segments, so runs start while
// the controls smooth and after they settle.
TEST(RunRender, HeldUtilityAndEnvelopeRunsKeepTheSubSampleBits) {
    const char* const operations[] = {"add", "subtract", "multiply", "minimum", "maximum", "absolute", "clamp"};
    std::string nodes = node(1, "performance") + "," + node(2, "fm_operator") + "," +
                        node(3, "envelope", R"({"attack":1,"decay":4,"sustain":0.4,"release":2})") + "," +
                        node(4, "envelope", R"({"attack":30,"decay":80,"sustain":0.6,"release":40})") + "," +
                        node(5, "constant", R"({"value":0.25})") + "," + node(6, "mixer") + "," +
                        node(7, "vca", R"({"curve":3})") + "," + node(8, "output", R"({"pan":0.3})");
    std::string cables = link(2, 0, 3, 0) + "," + link(1, 0, 6, 0, 0.001) + "," + link(3, 0, 6, 1) + "," +
                         link(4, 0, 6, 2) + "," + link(1, 4, 6, 3) + "," + link(6, 0, 7, 0) + "," + link(3, 0, 7, 1) +
                         "," + link(7, 0, 8, 0);
    for (int k = 0; k < 7; ++k) {
        const int id = 10 + k;
        nodes += "," + fmt::format(R"({{"id":{},"kind":{{"type":"math","operation":"{}"}},"parameters":{{}}}})", id,
                                   operations[k]);
        cables += "," + link(2, 0, id, 0, k % 2 == 0 ? 1.0 : -0.5) + "," + link(k % 2 == 0 ? 3 : 5, 0, id, 1, 0.7);
    }
    // A VCA without a curve, its control from a difference of envelopes
    // scaled across 0 and 1.
    nodes += "," + node(18, "vca", R"({"curve":0})");
    cables += "," + link(2, 0, 18, 0) + "," + link(11, 0, 18, 1, 3.0) + "," + link(18, 0, 8, 1, 0.5);
    // 1e6 × 1e6 far out of range; its raw value would open the output gain.
    nodes += R"(,{"id":17,"kind":{"type":"math","operation":"multiply"},"parameters":{}})";
    cables += "," + link(1, 0, 17, 0, 1e5) + "," + link(5, 0, 17, 1, 1e6) + "," + link(10, 0, 8, 1) + "," +
              link(12, 0, 8, 1, 0.5) + "," + link(13, 0, 8, 1, 0.5) + "," + link(14, 0, 8, 1, 0.5) + "," +
              link(15, 0, 8, 1, 0.5) + "," + link(16, 0, 8, 1, 0.5) + "," + link(11, 0, 8, 1, 0.5);
    const std::string routes =
        R"({"from":{"node":17,"port":0},"target":{"node":8,"parameter":"gain"},"scale":1e-7,"offset":0.0})";
    for (const char* quality : {"x1", "x2"}) {
        SCOPED_TRACE(quality);
        auto program = patch_json(quality, 8, nodes, cables, routes);
        ASSERT_TRUE(program) << program.error().message();
        expect_sub_sample_bits(*program, [](ModularInstrument& instrument, int segment) {
            if (segment == 1) {
                set(instrument, 6, "gain2", 0.3f);
                set(instrument, 7, "curve", 6.0f);
                set(instrument, 8, "pan", -0.6f);
                set(instrument, 12, "scale", 0.5f);
                set(instrument, 3, "sustain", 0.2f);
                set(instrument, 5, "value", -0.5f);
            } else if (segment == 3) {
                set(instrument, 7, "bias", 0.2f);
                set(instrument, 4, "level", 0.5f);
                set(instrument, 13, "offset", 0.1f);
            }
        });
    }
}

// The mixer, the VCA and the output driven past the outputs' range on both
// sides, each clamping its values in a pass of its own.
TEST(RunRender, HeldUtilityRunsClampTheirOutputsOnBothSides) {
    const std::string nodes = node(1, "fm_operator") + "," + node(2, "mixer") + "," + node(3, "vca") + "," +
                              node(4, "output", R"({"pan":0.5})") + "," + node(5, "constant", R"({"value":1.0})");
    const std::string cables = link(1, 0, 2, 0, 1e6) + "," + link(5, 0, 2, 1, 1e6) + "," + link(2, 0, 3, 0, -2.0) +
                               "," + link(5, 0, 3, 1) + "," + link(3, 0, 4, 0, 1.5) + "," + link(1, 0, 4, 1, 1e6);
    for (const char* quality : {"x1", "x2"}) {
        SCOPED_TRACE(quality);
        auto program = patch_json(quality, 4, nodes, cables, "");
        ASSERT_TRUE(program) << program.error().message();
        expect_sub_sample_bits(*program);
    }
}

// A held mixer of weights other than 1 over every kind of port (read from
// its slot, gathered, unwired with a negative weight, whose term is -0) and
// an output of one side read from its slot and one gathered: the block
// sizes give runs with and without a tail past the last four samples.
TEST(RunRender, HeldMixerRunsKeepTheSubSampleBitsOfEveryPortKind) {
    const std::string nodes = node(1, "fm_operator") + "," +
                              node(2, "envelope", R"({"attack":3,"decay":20,"sustain":0.5,"release":9})") + "," +
                              node(3, "mixer", R"({"gain1":0.7,"gain2":-1.3,"gain3":0.4,"gain4":-2.5})") + "," +
                              node(4, "output", R"({"pan":-0.2})");
    const std::string cables = link(1, 0, 3, 0) + "," + link(2, 0, 3, 1, 0.5) + "," + link(2, 0, 3, 2) + "," +
                               link(3, 0, 4, 0) + "," + link(1, 0, 4, 1, -0.75);
    for (const char* quality : {"x1", "x2"}) {
        SCOPED_TRACE(quality);
        auto program = patch_json(quality, 4, nodes, cables, "");
        ASSERT_TRUE(program) << program.error().message();
        expect_sub_sample_bits(*program);
    }
}

// The voice's gain and velocity response smooth towards new targets across
// runs and settle partway through one: first the velocity response moves
// alone, then the gain moves while the velocity response settles; at x1 (the
// return passes its sample through) and x2.
TEST(RunRender, VoiceGainAndVelocitySmoothingKeepsTheSubSampleBits) {
    for (const RenderQuality quality : {RenderQuality::X1, RenderQuality::X2}) {
        SCOPED_TRACE(int(quality));
        Patch patch = presets::phase_bell();
        patch.quality = quality;
        auto program = compile::compile_patch(patch, nullptr, nullptr);
        ASSERT_TRUE(program) << program.error().message();
        expect_sub_sample_bits(*program, [](ModularInstrument& instrument, int segment) {
            VoiceConfig config = presets::phase_bell().voice;
            config.velocity_amount = 0.2f;
            if (segment == 1) config.gain = 1.7f;
            if (segment < 2) instrument.voices().apply_voice_settings(config);
        });
    }
}

// A wavetable read over runs against its per-sample step, at x2: a fast LFO
// sweeps the frequency through the levels' crossfades and below zero, routes
// move the level, the fine tuning and the frame position every sub-sample (a
// change reaches its own sub-sample's read), and a phase modulation through a
// mixer driven to its clamp makes the phases huge. The first wavetable plays unmodulated
// beside it.
TEST(RunRender, WavetableRunsKeepTheSubSampleBitsOfTheirSteps) {
    std::vector<std::string> frames;
    for (int f = 0; f < 3; ++f) {
        std::vector<std::string> samples;
        for (int n = 0; n < 256; ++n) {
            const double x = 2.0 * 3.14159265358979 * n / 256.0;
            samples.push_back(
                fmt::format("{}", float(std::sin(x) + 0.3 * f * std::sin(7 * x) - 0.2 * std::sin(60 * x))));
        }
        frames.push_back("[" + fmt::format("{}", fmt::join(samples, ",")) + "]");
    }
    const std::string nodes =
        R"({"id":1,"kind":{"type":"wavetable","bank":1},"parameters":{"fine":-8,"position":0.2}},)"
        R"({"id":2,"kind":{"type":"wavetable","bank":1},"parameters":{"level":0.5,"phase_mod_depth":64}},)"
        R"({"id":3,"kind":{"type":"lfo","shape":"triangle"},"parameters":{"rate":40}},)"
        R"({"id":4,"kind":{"type":"lfo","shape":"sine"},"parameters":{"rate":3}},)" +
        node(5, "mixer") + "," + node(6, "output") + "," + node(7, "mixer") + "," +
        R"({"id":8,"kind":{"type":"wavetable","bank":1},"parameters":{"coarse":-5,"phase_mod_depth":3}},)"
        R"({"id":9,"kind":{"type":"wavetable","bank":1},"parameters":{"fine":5,"position":0.1}},)"
        R"({"id":10,"kind":{"type":"wavetable","bank":1},"parameters":{"coarse":7,"position":0.3}})";
    // Node 1's inputs all hold; node 8's pitch inputs hold while its phase
    // modulation and position move, and writes to its fine tuning and
    // position smooth inside runs; nodes 9 and 10 hold all but their
    // position, through a scaled cable and a plain one read from its slot.
    const std::string cables = link(3, 0, 2, 2, 9000.0) + "," + link(4, 0, 7, 0, 1e6) + "," + link(7, 0, 2, 3, 1e6) +
                               "," + link(4, 0, 2, 4, 0.6) + "," + link(1, 0, 5, 0) + "," + link(2, 0, 5, 1) + "," +
                               link(5, 0, 6, 0) + "," + link(2, 0, 6, 1) + "," + link(3, 0, 8, 3) + "," +
                               link(4, 0, 8, 4, 0.4) + "," + link(8, 0, 6, 1, 0.5) + "," + link(4, 0, 9, 4, 0.4) + "," +
                               link(4, 0, 10, 4) + "," + link(9, 0, 5, 2) + "," + link(10, 0, 5, 3);
    const std::string routes =
        R"({"from":{"node":3,"port":0},"target":{"node":2,"parameter":"level"},"scale":0.5,"offset":0.0},)"
        R"({"from":{"node":4,"port":0},"target":{"node":2,"parameter":"fine"},"scale":30,"offset":0.0},)"
        R"({"from":{"node":4,"port":0},"target":{"node":2,"parameter":"position"},"scale":0.7,"offset":0.0})";
    auto program = patch_json("x2", 6, nodes, cables, routes,
                              fmt::format(R"("wavetables":[{{"id":1,"frames":[{}]}}],)", fmt::join(frames, ",")));
    ASSERT_TRUE(program) << program.error().message();
    expect_sub_sample_bits(*program, [](ModularInstrument& instrument, int segment) {
        if (segment == 1) set(instrument, 8, "fine", 30.0f);
        if (segment == 2) set(instrument, 8, "position", 0.9f);
        if (segment == 2) set(instrument, 10, "position", 0.6f);
    });
}

// Sine and triangle LFOs over runs take their sines in vector passes: a
// route onto one's rate and another's level moves them every sub-sample, and
// parameter writes between segments smooth their controls inside runs.
TEST(RunRender, LfoRunsKeepTheSubSampleBits) {
    const std::string nodes =
        node(1, "fm_operator") + "," +
        R"({"id":2,"kind":{"type":"lfo","shape":"sine"},"parameters":{"rate":37,"level":0.8,"offset":0.1}},)"
        R"({"id":3,"kind":{"type":"lfo","shape":"triangle"},"parameters":{"rate":3,"level":0.5}},)"
        R"({"id":4,"kind":{"type":"lfo","shape":"sine"},"parameters":{"rate":0.7,"level":1}},)" +
        node(5, "vca") + "," + node(6, "output");
    const std::string cables = link(1, 0, 5, 0) + "," + link(2, 0, 5, 1) + "," + link(5, 0, 6, 0) + "," +
                               link(3, 0, 6, 1) + "," + link(4, 0, 6, 1, 0.25);
    const std::string routes =
        R"({"from":{"node":4,"port":0},"target":{"node":2,"parameter":"rate"},"scale":30.0,"offset":0.0},)"
        R"({"from":{"node":1,"port":0},"target":{"node":3,"parameter":"level"},"scale":0.4,"offset":0.0})";
    for (const char* quality : {"x1", "x2"}) {
        SCOPED_TRACE(quality);
        auto program = patch_json(quality, 6, nodes, cables, routes);
        ASSERT_TRUE(program) << program.error().message();
        expect_sub_sample_bits(*program, [](ModularInstrument& instrument, int segment) {
            if (segment == 1) set(instrument, 2, "level", 0.2f);
            if (segment == 2) set(instrument, 3, "rate", 19.0f);
            if (segment == 3) set(instrument, 4, "offset", 0.5f);
        });
    }
}

// Additive nodes over runs against their per-sample steps, at x1: one with a
// route onto a partial level (its controls move every sub-sample) and its
// pitch swept by an LFO across the partials' cut-off, one unmodulated whose
// envelope gate toggles inside runs, whose phase modulation moves every
// sub-sample and whose parameters are written between segments, so runs
// start while the controls smooth and after they settle.
TEST(RunRender, AdditiveRunsKeepTheSubSampleBitsOfTheirSteps) {
    const std::string nodes =
        R"({"id":1,"kind":{"type":"additive","partials":6},"parameters":{"partial_level_02":0.3,)"
        R"("partial_level_03":0.2,"partial_level_05":-0.1,"partial_envelope_amount_02":1,"partial_attack_02":3,)"
        R"("partial_decay_02":20,"partial_sustain_02":0.5,"partial_envelope_amount_03":0.5,"phase_mod_depth":0.5}},)"
        R"({"id":2,"kind":{"type":"additive","partials":4},"parameters":{"partial_level_02":0.5,)"
        R"("partial_level_03":0.25,"partial_ratio_04":3.5,"partial_level_04":0.1,"partial_envelope_amount_01":1,)"
        R"("partial_attack_01":2,"partial_decay_01":10,"partial_sustain_01":0.7,"partial_release_01":5,)"
        R"("partial_envelope_amount_03":0.5,"phase_mod_depth":2}},)"
        R"({"id":3,"kind":{"type":"lfo","shape":"sine"},"parameters":{"rate":3}},)"
        R"({"id":4,"kind":{"type":"lfo","shape":"triangle"},"parameters":{"rate":40}},)" +
        node(5, "mixer") + "," + node(6, "output");
    const std::string cables = link(3, 0, 1, 1, 48.0) + "," + link(4, 0, 2, 4) + "," + link(3, 0, 2, 3) + "," +
                               link(1, 0, 5, 0) + "," + link(2, 0, 5, 1) + "," + link(5, 0, 6, 0);
    const std::string routes =
        R"({"from":{"node":3,"port":0},"target":{"node":1,"parameter":"partial_level_03"},"scale":0.5,"offset":0.0})";
    auto program = patch_json("x1", 6, nodes, cables, routes);
    ASSERT_TRUE(program) << program.error().message();
    expect_sub_sample_bits(*program, [](ModularInstrument& instrument, int segment) {
        if (segment == 1) {
            set(instrument, 2, "partial_ratio_02", 2.5f);
            set(instrument, 2, "partial_envelope_amount_03", 0.0f);
            set(instrument, 2, "level", 0.6f);
        } else if (segment == 2) {
            set(instrument, 2, "partial_level_03", 0.0f);
            set(instrument, 2, "partial_phase_01", 0.25f);
        } else if (segment == 3) {
            set(instrument, 2, "partial_level_03", 0.4f);
            set(instrument, 2, "partial_ratio_04", 30.0f);
        }
    });
}

// The note contexts of a run: once the performance lanes settle (each in its
// own time, inside a run; the bend at once) the run repeats the last context,
// but not while a pitch offset glides to a new setting and back to 0. A
// performance node reads every field, an operator the note frequency.
TEST(RunRender, NoteContextsKeepTheSubSampleBitsWhileTheLanesSettle) {
    const std::string nodes = node(1, "performance") + "," + node(2, "fm_operator") + "," + node(3, "mixer") + "," +
                              node(4, "vca") + "," + node(5, "output");
    const std::string cables = link(1, 4, 3, 0) + "," + link(1, 5, 3, 1, 0.5) + "," + link(1, 7, 3, 2, -0.25) + "," +
                               link(1, 6, 3, 3, 0.1) + "," + link(2, 0, 4, 0) + "," + link(3, 0, 4, 1) + "," +
                               link(4, 0, 5, 0) + "," + link(1, 0, 5, 1, 1e-4);
    for (const char* quality : {"x1", "x2"}) {
        SCOPED_TRACE(quality);
        auto program = patch_json(quality, 5, nodes, cables, "");
        ASSERT_TRUE(program) << program.error().message();
        expect_sub_sample_bits(*program, [](ModularInstrument& instrument, int segment) {
            if (segment == 0) {
                EXPECT_TRUE(instrument.set_performance_controls({0.0f, 0.5f, 0.25f, 0.75f}));
            }
            if (segment == 1) instrument.voices().set_pitch_offset(0.5);
            if (segment == 2) instrument.voices().set_pitch_offset(0.0);
        });
    }
}

TEST(RunRender, FactoryPatchesRenderWithoutAllocating) {
    for (const presets::FactoryPatch& factory : presets::factory_patches()) {
        SCOPED_TRACE(std::string(factory.identifier));
        auto program = compile::compile_patch(factory.build(), nullptr, nullptr);
        ASSERT_TRUE(program) << program.error().message();
        auto instrument = ModularInstrument::build(*program, kVoices, 48000.0f);
        std::vector<float> left(512);
        std::vector<float> right(512);
        instrument->note_on(48, 0.0f, 1.0f);
        instrument->note_on(55, 0.0f, 0.7f);
        ModularVoices& voices = instrument->voices();
        testing::AllocationGuard guard;
        for (int block = 0; block < 8; ++block) {
            if (block == 4) instrument->note_off(48);
            for (std::size_t v = 0; v < voices.size(); ++v) {
                modular_voice::render_voice_into(voices.voice(v), left, right);
            }
        }
    }
}

}  // namespace
}  // namespace orrin::synth
