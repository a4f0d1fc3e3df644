// Rendering in runs gives the bits of rendering frame by frame: every kind
// alone and whole graphs, with targets and the tempo changing at frames that
// fall inside runs (the caller cuts its run there), glides crossing run
// edges, and runs longer than the runtime's own run length. The states match
// too: the runtime's visible records bit for bit, and what the processors
// hold through the same frames rendered afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "orrin/fx/graph/descriptor.hpp"
#include "random_documents.hpp"
#include "runtime_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

constexpr std::size_t kRunFrames = 4800;

// A triangle, a saw, bursts of noise and a click, with silent stretches so
// that tails, gates and rest tests have work.
std::vector<StereoFrame> run_test_signal(std::size_t frames) {
    std::vector<StereoFrame> out(frames);
    std::uint32_t seed = 777;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i % 211) / 211.0;
        const double triangle = t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t;
        const double saw = 2.0 * double(i % 97) / 97.0 - 1.0;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * (i / 700 % 3 == 1 ? 1.4 : 0.01);
        const double gate = i / 1100 % 4 == 3 ? 0.0 : 1.0;
        const double click = i % 1777 == 5 ? 1.8 : 0.0;
        out[i] = {float(gate * (0.7 * triangle + noise) + click), float(gate * (0.5 * saw - 0.4 * noise))};
    }
    return out;
}

// A target or tempo change before frame `at`.
struct RunChange {
    std::size_t at = 0;
    std::uint32_t node = 0;
    EffectParameter key = EffectParameter::Level;
    double value = 0.0;
    bool tempo = false;
};

// Changes at irregular frames, a few in bursts, each at a random slot of a
// random node with slots (values anywhere in the slot's range), one in eight
// a tempo.
std::vector<RunChange> run_test_changes(const EffectGraphRuntime& runtime, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::size_t> controlled;
    for (std::size_t n = 0; n < runtime.nodes.size(); ++n) {
        if (!runtime.nodes[n].slots.empty()) controlled.push_back(n);
    }
    std::vector<RunChange> out;
    for (std::size_t at = 3; at < kRunFrames; at += 1 + rng() % (rng() % 5 == 0 ? 4 : 300)) {
        RunChange c;
        c.at = at;
        if (rng() % 8 == 0 || controlled.empty()) {
            c.tempo = true;
            c.value = 40.0 + double(rng() % 200);
        } else {
            const EffectNodeRuntime& node = runtime.nodes[controlled[rng() % controlled.size()]];
            const ControlSlot& slot = node.slots[rng() % node.slots.size()];
            c.node = node.id;
            c.key = slot.descriptor.parameter;
            const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            c.value = slot.descriptor.minimum + u * (slot.descriptor.maximum - slot.descriptor.minimum);
        }
        out.push_back(c);
    }
    return out;
}

void apply_change(EffectGraphRuntime& runtime, const RunChange& c) {
    if (c.tempo) {
        runtime.set_tempo(c.value);
    } else {
        set_effect_parameter_target(runtime, c.node, c.key, c.value);
    }
}

// The input rendered with the changes, in runs of `run` frames (0 frame by
// frame), interleaved or planar; a run stops where a change falls.
std::vector<StereoFrame> render_with_changes(EffectGraphRuntime& runtime, std::span<const StereoFrame> in,
                                             std::span<const RunChange> changes, std::size_t run, bool planar = false) {
    std::vector<StereoFrame> out(in.size());
    std::size_t next = 0;
    std::size_t t = 0;
    while (t < in.size()) {
        while (next < changes.size() && changes[next].at <= t) apply_change(runtime, changes[next++]);
        if (run == 0) {
            out[t] = process_effect_block(runtime, in[t].left, in[t].right);
            ++t;
            continue;
        }
        std::size_t end = std::min(in.size(), t + run);
        if (next < changes.size()) end = std::min(end, changes[next].at);
        if (planar) {
            std::vector<float> left(end - t), right(end - t);
            for (std::size_t i = t; i < end; ++i) {
                left[i - t] = in[i].left;
                right[i - t] = in[i].right;
            }
            process_effect_run(runtime, std::span(left), std::span(right));
            for (std::size_t i = t; i < end; ++i) out[i] = {left[i - t], right[i - t]};
        } else {
            process_effect_run(runtime, in.subspan(t, end - t), std::span(out).subspan(t, end - t));
        }
        t = end;
    }
    return out;
}

template <class T>
auto bits(T x) {
    if constexpr (sizeof(T) == 4) {
        return std::bit_cast<std::uint32_t>(x);
    } else {
        return std::bit_cast<std::uint64_t>(x);
    }
}

// The first frame whose bits differ, or -1.
std::ptrdiff_t first_bit_difference(std::span<const StereoFrame> a, std::span<const StereoFrame> b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (bits(a[i].left) != bits(b[i].left) || bits(a[i].right) != bits(b[i].right))
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

// The runtime's own records bit for bit: latest frames, glides, lines, rest.
void expect_same_run_records(const EffectGraphRuntime& a, const EffectGraphRuntime& b, const std::string& what) {
    ASSERT_EQ(a.nodes.size(), b.nodes.size()) << what;
    EXPECT_EQ(first_bit_difference(a.frames, b.frames), -1) << what << ": latest frames";
    EXPECT_EQ(bits(a.tempo_bpm()), bits(b.tempo_bpm())) << what;
    for (std::size_t n = 0; n < a.nodes.size(); ++n) {
        const EffectNodeRuntime& x = a.nodes[n];
        const EffectNodeRuntime& y = b.nodes[n];
        for (std::size_t i = 0; i < x.slots.size(); ++i) {
            EXPECT_EQ(bits(x.slots[i].ramp.value), bits(y.slots[i].ramp.value)) << what << ": node " << n;
            EXPECT_EQ(bits(x.slots[i].ramp.target), bits(y.slots[i].ramp.target)) << what << ": node " << n;
        }
        for (std::size_t k = 0; k < x.input_lines.size(); ++k) {
            const InputDelayLine& p = x.input_lines[k];
            const InputDelayLine& q = y.input_lines[k];
            EXPECT_EQ(p.position, q.position) << what << ": node " << n;
            EXPECT_EQ(p.nonzero_frames, q.nonzero_frames) << what << ": node " << n;
            EXPECT_EQ(first_bit_difference(p.buffer, q.buffer), -1) << what << ": node " << n;
        }
    }
    EXPECT_EQ(effect_graph_at_rest(a), effect_graph_at_rest(b)) << what;
}

// Renders `doc` frame by frame and in each run length, then a tail frame by
// frame on each (the processors' hidden state shows in it).
void expect_runs_match_frames(const EffectDocument& doc, float rate, std::uint64_t seed, const std::string& what,
                              const std::vector<StereoFrame>& in = run_test_signal(kRunFrames)) {
    const std::vector<StereoFrame> tail(in.begin(), in.begin() + 1500);
    EffectGraphRuntime reference = built(doc, rate);
    const std::vector<RunChange> changes = run_test_changes(reference, seed);
    const std::vector<StereoFrame> expected = render_with_changes(reference, in, changes, 0);
    EffectGraphRuntime followed = built(doc, rate);
    render_with_changes(followed, in, changes, 0);
    const std::vector<StereoFrame> expected_tail = render_with_changes(followed, tail, {}, 0);
    struct Runs {
        std::size_t frames;
        bool planar;
    };
    for (const Runs runs :
         {Runs{1, false}, Runs{7, false}, Runs{64, false}, Runs{256, false}, Runs{1000, false}, Runs{300, true}}) {
        const std::string label =
            what + ", runs of " + std::to_string(runs.frames) + (runs.planar ? " planar" : " interleaved");
        EffectGraphRuntime runtime = built(doc, rate);
        const std::vector<StereoFrame> out = render_with_changes(runtime, in, changes, runs.frames, runs.planar);
        EXPECT_EQ(first_bit_difference(out, expected), -1) << label;
        expect_same_run_records(runtime, reference, label);
        EXPECT_EQ(first_bit_difference(render_with_changes(runtime, tail, {}, 0), expected_tail), -1)
            << label << ": the tail";
    }
}

TEST(EffectRuns, EveryKindGivesTheFrameStepBits) {
    std::uint64_t seed = 1;
    for (const EffectKind& kind : rendered_kinds()) {
        EffectNodeSpec node(1, kind);
        for (const EffectParameterDescriptor& d : effect_parameter_descriptors(kind)) {
            if (!d.integer)
                node = std::move(node).with_parameter(d.parameter, d.minimum + 0.37 * (d.maximum - d.minimum));
        }
        const std::string what = "kind " + std::to_string(int(kind.byte())) + "/" + std::to_string(kind.field_bits());
        expect_runs_match_frames(single(EffectNodeSpec(1, kind)), 48000.0f, seed++, what + " at defaults");
        expect_runs_match_frames(single(std::move(node)), 96000.0f, seed++, what + " moved");
    }
}

// The kinds whose runs take stretches stage by stage or ahead, at settings
// that take their other paths: a plate pre-delay shorter than a stretch (its
// reads come from the stretch's own samples), rotary mic distances whose
// paths reach the end of the angle lines, a detune without drift.
TEST(EffectRuns, StretchedKindsAtTheirEdgesGiveTheFrameStepBits) {
    struct Case {
        EffectKindCode code;
        EffectParameter key;
        double value;
    };
    using Key = EffectParameter;
    const Case cases[] = {
        {C::Reverb, Key::PredelayMs, 0.0},
        {C::Reverb, Key::PredelayMs, 0.5},
        {C::RotarySpeaker, Key::MicDistanceM, 2.4},
        {C::RotarySpeaker, Key::MicDistanceM, 0.28},
        {C::StereoDetune, Key::DetuneDriftCents, 0.0},
        {C::DynamicEqualizer, Key::RmsBlend, 0.0},
        {C::DynamicEqualizer, Key::RmsBlend, 1.0},
        {C::DynamicEqualizer, Key::RangeDb, 0.0},
    };
    std::uint64_t seed = 900;
    for (const Case& c : cases) {
        const EffectNodeSpec node = EffectNodeSpec(1, EffectKind::plain(c.code)).with_parameter(c.key, c.value);
        expect_runs_match_frames(single(node), 48000.0f, seed++,
                                 std::string(effect_kind_record(c.code).name()) + " at " + std::to_string(c.value));
    }
}

// 63 nodes over every kind in turn, each fed by one to three earlier nodes at
// random gains, some through latency-compensated branches.
EffectDocument run_test_mixed_graph(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const std::vector<EffectKind> kinds = rendered_kinds();
    EffectDocument doc;
    doc.schema_version = 18;
    for (std::uint32_t id = 1; id < kMaxEffectNodes; ++id) {
        EffectNodeSpec node(id, kinds[(id + seed) % kinds.size()]);
        const std::uint32_t inputs = 1 + static_cast<std::uint32_t>(rng() % 3);
        for (std::uint32_t k = 0; k < inputs; ++k) {
            const std::uint32_t source = id <= 2 ? 0 : id - 1 - static_cast<std::uint32_t>(rng() % std::min(id, 6u));
            node = std::move(node).with_input(source, std::uniform_real_distribution<double>(-0.9, 0.9)(rng));
        }
        doc.nodes.push_back(std::move(node));
    }
    doc.output = kMaxEffectNodes - 1;
    return doc;
}

// Input into three branches of different latencies (harmonic drive, a short
// look-ahead expander, a plain gain), mixed again and through an echo.
EffectDocument run_test_branches() {
    EffectDocument doc;
    doc.schema_version = 18;
    doc.nodes.push_back(plain_node(1, C::HarmonicDrive).with_input(0, 1.0));
    doc.nodes.push_back(EffectNodeSpec(2, EffectKind::expander(ExpanderLookahead::Short)).with_input(0, 0.8));
    doc.nodes.push_back(plain_node(3, C::Gain).with_parameter(P::Level, 0.5).with_input(0, 1.0));
    doc.nodes.push_back(
        plain_node(4, C::Mixer).with_input(1, 0.5).with_input(2, -0.25).with_input(3, 1.0).with_input(0, 0.125));
    doc.nodes.push_back(EffectNodeSpec(5, EffectKind::echo(80.0f)).with_input(4, 1.0).with_input(2, 0.5));
    doc.output = 5;
    return doc;
}

TEST(EffectRuns, WholeGraphsGiveTheFrameStepBits) {
    const EffectDocument branches = run_test_branches();
    EffectGraphRuntime probe = built(branches);
    std::size_t lined = 0;
    for (const EffectNodeRuntime& node : probe.nodes) {
        for (const InputDelayLine& line : node.input_lines) lined += line.buffer.empty() ? 0 : 1;
    }
    ASSERT_GE(lined, 3u) << "the branches need compensation";
    expect_runs_match_frames(branches, 48000.0f, 11, "parallel branches");
    expect_runs_match_frames(echo_example(), 48000.0f, 12, "echo example");
    expect_runs_match_frames(gain_document(0.5, -0.3), 44100.0f, 13, "gain");
    for (const std::uint64_t seed : {1u, 2u}) {
        expect_runs_match_frames(run_test_mixed_graph(seed), 48000.0f, 20 + seed,
                                 "mixed graph " + std::to_string(seed));
    }
    for (const std::uint64_t seed : {5u, 6u, 7u}) {
        std::mt19937_64 rng(seed);
        expect_runs_match_frames(random_document(rng, {.random_values = true}), 48000.0f, 30 + seed,
                                 "random graph " + std::to_string(seed));
    }
}

// Node inputs summed past the signal bound either way, one input at gain 1
// and one at another gain, from an input reaching the bound, with zeros of
// both signs, subnormals and non-finite samples (silenced at the input).
TEST(EffectRuns, RunInputsAtTheBoundGiveTheFrameStepBits) {
    EffectDocument doc;
    doc.schema_version = 18;
    doc.nodes.push_back(plain_node(1, C::Mixer).with_input(0, 4.0).with_input(0, 3.5));
    doc.nodes.push_back(plain_node(2, C::Gain).with_input(0, -4.0));
    doc.nodes.push_back(plain_node(3, C::Gain).with_input(0, 1.0));
    doc.nodes.push_back(plain_node(4, C::Mixer).with_input(1, 1.0).with_input(2, 0.25).with_input(3, -2.0));
    doc.output = 4;
    const float specials[] = {-0.0f,
                              0.0f,
                              1e-40f,
                              -1e-40f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              2e6f,
                              -2e6f,
                              1e6f,
                              -1e6f,
                              3e5f,
                              -3e5f};
    std::vector<StereoFrame> in = run_test_signal(kRunFrames);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::size_t k = i % 29;
        if (k < std::size(specials)) {
            in[i] = {specials[k], specials[(k + 5) % std::size(specials)]};
        } else {
            in[i] = {in[i].left * 4e5f, in[i].right * -9e5f};
        }
    }
    expect_runs_match_frames(doc, 48000.0f, 41, "inputs at the bound", in);
}

}  // namespace
}  // namespace orrin::fx
