#include "orrin/fx/graph/processing.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "orrin/base/bit_cast.hpp"
#include "orrin/filter/biquad/equalizer.hpp"

namespace orrin::fx {
namespace {

constexpr double kSignalBound = 1'000'000.0;

// A finite value within the bound; anything else is silence. std::clamp's
// comparisons written as max then min, which compile without branches.
[[gnu::always_inline]] inline double scrub(double x) noexcept {
    const double bounded = std::min(std::max(x, -kSignalBound), kSignalBound);
    return std::isfinite(x) ? bounded : 0.0;
}

[[gnu::always_inline]] inline StereoFrame scrubbed(WideFrame frame) noexcept {
    return {static_cast<float>(scrub(frame.left)), static_cast<float>(scrub(frame.right))};
}

// The node's input: the sum of its sources through their lines and gains.
WideFrame node_input(const EffectGraphRuntime& runtime, std::size_t index, EffectNodeRuntime& node) noexcept {
    const std::vector<ResolvedInput>& inputs = runtime.inputs[index];
    const bool lined = !node.input_lines.empty();
    WideFrame sum;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        StereoFrame frame = runtime.frames[inputs[k].source];
        if (lined && !node.input_lines[k].buffer.empty()) frame = node.input_lines[k].exchange(frame);
        sum.left += static_cast<double>(frame.left) * inputs[k].gain;
        sum.right += static_cast<double>(frame.right) * inputs[k].gain;
    }
    const StereoFrame clean = scrubbed(sum);
    return {clean.left, clean.right};
}

// Advances the first 16 slots (a resting slot keeps its value without a
// step) and refreshes an inline processor from them.
template <class P>
void refresh_inline(P& processor, std::vector<ControlSlot>& slots, NodeValues& values) noexcept {
    const std::size_t count = std::min(slots.size(), kMaxInlineControls);
    for (std::size_t i = 0; i < count; ++i) {
        ParameterRamp& ramp = slots[i].ramp;
        values[i] = ramp.value == ramp.target ? ramp.value : parameter_ramp_step(ramp);
    }
    processor.refresh(values);
}

// The node's control step: a studio processor advances all its slots itself.
template <class P>
void advance_controls(P& processor, std::vector<ControlSlot>& slots, NodeValues& values) noexcept {
    if constexpr (std::is_same_v<P, StudioProcessor>) {
        update_studio_controls(processor, slots);
    } else {
        refresh_inline(processor, slots, values);
    }
}

// Whether the inline control step leaves the first `count` slots and the
// values they give as they are (a resting slot does not step).
bool inline_slots_resting(const std::vector<ControlSlot>& slots, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (!(slots[i].ramp.value == slots[i].ramp.target)) return false;
    }
    return true;
}

// A run of frames as their channels in turn: left, right, left, ...
static_assert(sizeof(WideFrame) == 2 * sizeof(double) && sizeof(StereoFrame) == 2 * sizeof(float));

using Lanes2d = double __attribute__((vector_size(16)));
using Lanes2i = std::int64_t __attribute__((vector_size(16)));
using Lanes2f = float __attribute__((vector_size(8)));

// scrub in two vector lanes (the compiler leaves scrub's select in a loop as
// branches): max, min and the finiteness test as scrub has them.
[[gnu::always_inline]] inline Lanes2f scrub_lanes(Lanes2d x) noexcept {
    const Lanes2d low = x < -kSignalBound ? Lanes2d{-kSignalBound, -kSignalBound} : x;
    const Lanes2d bounded = kSignalBound < low ? Lanes2d{kSignalBound, kSignalBound} : low;
    const auto magnitude =
        reinterpret_cast<Lanes2d>(reinterpret_cast<Lanes2i>(x) & std::numeric_limits<std::int64_t>::max());
    const Lanes2d clean = magnitude <= std::numeric_limits<double>::max() ? bounded : Lanes2d{0.0, 0.0};
    return __builtin_convertvector(clean, Lanes2f);
}

// scrub over a run and each value rounded to binary32, two channels at a time.
void scrub_run(double* values, std::size_t count) noexcept {
    std::size_t e = 0;
    for (; e + 2 <= count; e += 2) {
        Lanes2d x;
        std::memcpy(&x, values + e, sizeof x);
        const Lanes2d rounded = __builtin_convertvector(scrub_lanes(x), Lanes2d);
        std::memcpy(values + e, &rounded, sizeof rounded);
    }
    for (; e < count; ++e) values[e] = static_cast<float>(scrub(values[e]));
}

// scrubbed in two lanes.
[[gnu::always_inline]] inline void scrub_wide_frame(WideFrame in, StereoFrame& out) noexcept {
    const Lanes2f clean = scrub_lanes(Lanes2d{in.left, in.right});
    std::memcpy(reinterpret_cast<float*>(&out), &clean, sizeof clean);
}

// scrub of binary32 frames in place, two frames at a time. The bound is a
// binary32 value, so clamping the value itself gives what clamping it widened
// does, and a binary32 value is finite exactly when it is finite widened.
void scrub_frames(StereoFrame* frames, std::size_t count) noexcept {
    using Lanes4f = float __attribute__((vector_size(16)));
    using Lanes4i = std::int32_t __attribute__((vector_size(16)));
    constexpr auto kBound = static_cast<float>(kSignalBound);
    static_assert(static_cast<double>(kBound) == kSignalBound);
    std::size_t t = 0;
    for (; t + 2 <= count; t += 2) {
        Lanes4f x;
        std::memcpy(&x, reinterpret_cast<const float*>(frames + t), sizeof x);
        const Lanes4f low = x < -kBound ? Lanes4f{} - kBound : x;
        const Lanes4f bounded = kBound < low ? Lanes4f{} + kBound : low;
        const auto magnitude = reinterpret_cast<Lanes4f>(reinterpret_cast<Lanes4i>(x) & 0x7fffffff);
        const Lanes4f clean = magnitude <= std::numeric_limits<float>::max() ? bounded : Lanes4f{};
        std::memcpy(reinterpret_cast<float*>(frames + t), &clean, sizeof clean);
    }
    for (; t < count; ++t) frames[t] = scrubbed({frames[t].left, frames[t].right});
}

// An inline node over a run. Once its slots rest, the values hold for the rest
// of the run: one refresh with them (every refresh ignores values it already
// has) and the processor's own run form, or its frame step in a loop.
template <class P>
void run_inline(P& processor, std::vector<ControlSlot>& slots, const WideFrame* in, StereoFrame* out,
                std::size_t frames) noexcept {
    const std::size_t count = std::min(slots.size(), kMaxInlineControls);
    NodeValues values{};
    std::size_t t = 0;
    for (; t < frames && !inline_slots_resting(slots, count); ++t) {
        refresh_inline(processor, slots, values);
        out[t] = scrubbed(processor.process(in[t], values));
    }
    if (t == frames) return;
    refresh_inline(processor, slots, values);
    // A run giving wide frames is scrubbed before its values round to binary32, as the frame step's are.
    if constexpr (requires { processor.process_wide_run(in, frames, [](std::size_t, double, double) {}); }) {
        processor.process_wide_run(in + t, frames - t, [out = out + t](std::size_t k, double left, double right) {
            scrub_wide_frame({left, right}, out[k]);
        });
        return;
    }
    if constexpr (requires { processor.process_run(in, out, frames); }) {
        processor.process_run(in + t, out + t, frames - t);
        scrub_frames(out + t, frames - t);
        return;
    }
    for (; t < frames; ++t) scrub_wide_frame(processor.process(in[t], values), out[t]);
}

// One input's run added into the sums, channel by channel over the run: the
// first input starts them from 0 (so -0 becomes +0 as in the frame step's
// sum), the last keeps them finite. The same operations on each channel as
// the frame step's, in loops the compiler takes in vector lanes.
template <bool First, bool Last>
void add_run_input(double* sum, const float* source, double gain, std::size_t channels) noexcept {
    for (std::size_t e = 0; e < channels; ++e) sum[e] = (First ? 0.0 : sum[e]) + static_cast<double>(source[e]) * gain;
    if constexpr (Last) scrub_run(sum, channels);
}

// InputDelayLine::exchange over a run, the delayed frames' channels into
// `out`: the line's stretches in at most a few pieces, its loud frames
// counted in integers (a wrapping count, the same in any order).
void exchange_run(InputDelayLine& line, const StereoFrame* in, float* out, std::size_t frames) noexcept {
    const std::size_t size = line.buffer.size();
    std::uint64_t stored = 0;
    std::uint64_t dropped = 0;
    for (std::size_t t = 0; t < frames;) {
        const std::size_t piece = std::min<std::size_t>(frames - t, size - line.position);
        StereoFrame* const slots = line.buffer.data() + line.position;
        for (std::size_t k = 0; k < piece; ++k) {
            const StereoFrame delayed = slots[k];
            const StereoFrame frame = in[t + k];
            out[2 * (t + k)] = delayed.left;
            out[2 * (t + k) + 1] = delayed.right;
            dropped += (delayed.left != 0.0f) | (delayed.right != 0.0f);  // NaN counts as loud
            stored += (frame.left != 0.0f) | (frame.right != 0.0f);
            slots[k] = frame;
        }
        t += piece;
        line.position += piece;
        if (line.position == size) line.position = 0;
    }
    line.nonzero_frames += stored;
    line.nonzero_frames -= dropped;
}

// The run input of a node fed by one unlined input at gain 1: its source's
// frames are finite and within the bound (every node's run is scrubbed), so
// the sum 0 + x (-0 made +0) is already clean.
void take_run_input(double* sum, const float* source, std::size_t channels) noexcept {
    for (std::size_t e = 0; e < channels; ++e) sum[e] = 0.0 + static_cast<double>(source[e]);
}

// The node's inputs over a run: each source's run through its line and gain,
// summed in input order frame by frame as the frame step sums them, then kept finite.
void gather_run_input(EffectGraphRuntime& runtime, std::size_t index, EffectNodeRuntime& node,
                      std::size_t frames) noexcept {
    const std::vector<ResolvedInput>& inputs = runtime.inputs[index];
    WideFrame* const frames_sum = runtime.run_input.data();
    if (inputs.empty()) {
        std::fill_n(frames_sum, frames, WideFrame{});
        return;
    }
    double* const sum = reinterpret_cast<double*>(frames_sum);
    const std::size_t channels = 2 * frames;
    // A compensated input's frames come out of its line first, into here.
    std::array<float, 2 * kEffectRunFrames> delayed;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const StereoFrame* const source = runtime.run_frames.data() + inputs[k].source * kEffectRunFrames;
        const double gain = inputs[k].gain;
        const float* from = reinterpret_cast<const float*>(source);
        if (!node.input_lines.empty() && !node.input_lines[k].buffer.empty()) {
            exchange_run(node.input_lines[k], source, delayed.data(), frames);
            from = delayed.data();
        } else if (inputs.size() == 1 && orrin::bit_cast<std::uint64_t>(gain) == orrin::bit_cast<std::uint64_t>(1.0)) {
            take_run_input(sum, from, channels);
            return;
        }
        const bool first = k == 0;
        const bool last = k + 1 == inputs.size();
        if (first && last) {
            add_run_input<true, true>(sum, from, gain, channels);
        } else if (first) {
            add_run_input<true, false>(sum, from, gain, channels);
        } else if (last) {
            add_run_input<false, true>(sum, from, gain, channels);
        } else {
            add_run_input<false, false>(sum, from, gain, channels);
        }
    }
}

// One run of at most kEffectRunFrames frames: `in(t)` gives input frame t;
// the output node's frames go to `out(t, frame)` after every node has run.
template <class In, class Out>
void process_one_run(EffectGraphRuntime& runtime, std::size_t frames, In in, Out out) noexcept {
    const double tempo = runtime.tempo_bpm();
    for (const std::uint64_t p : runtime.order) {
        EffectNodeRuntime& node = runtime.nodes[p];
        StereoFrame* const run = runtime.run_frames.data() + p * kEffectRunFrames;
        std::visit(
            [&]<class P>(P& processor) {
                if constexpr (std::is_same_v<P, InputProcessor>) {
                    // Scrubbing twice gives what scrubbing once does.
                    for (std::size_t t = 0; t < frames; ++t) run[t] = in(t);
                    scrub_frames(run, frames);
                } else {
                    gather_run_input(runtime, p, node, frames);
                    const WideFrame* const sum = runtime.run_input.data();
                    if constexpr (std::is_same_v<P, StudioProcessor>) {
                        process_studio_run(processor, node.slots, std::span(sum, frames), std::span(run, frames),
                                           tempo);
                        scrub_frames(run, frames);
                    } else {
                        run_inline(processor, node.slots, sum, run, frames);
                    }
                }
            },
            node.processor);
        runtime.frames[p] = run[frames - 1];
    }
    const StereoFrame* const result = runtime.run_frames.data() + runtime.output_index * kEffectRunFrames;
    for (std::size_t t = 0; t < frames; ++t) out(t, result[t]);
}

void expect_run_scratch(const EffectGraphRuntime& runtime) noexcept {
    check(runtime.run_frames.size() == runtime.nodes.size() * kEffectRunFrames &&
              runtime.run_input.size() == kEffectRunFrames,
          "the runtime holds its run scratch");
}

}  // namespace

void process_effect_run(EffectGraphRuntime& runtime, std::span<const StereoFrame> in,
                        std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    expect_run_scratch(runtime);
    for (std::size_t start = 0; start < in.size(); start += kEffectRunFrames) {
        const std::size_t frames = std::min<std::size_t>(kEffectRunFrames, in.size() - start);
        process_one_run(
            runtime, frames, [&](std::size_t t) { return in[start + t]; },
            [&](std::size_t t, StereoFrame f) { out[start + t] = f; });
    }
}

void process_effect_run(EffectGraphRuntime& runtime, std::span<float> left, std::span<float> right) noexcept {
    check(left.size() == right.size(), "an effect run has as many left as right samples");
    expect_run_scratch(runtime);
    for (std::size_t start = 0; start < left.size(); start += kEffectRunFrames) {
        const std::size_t frames = std::min<std::size_t>(kEffectRunFrames, left.size() - start);
        float* const l = left.data() + start;
        float* const r = right.data() + start;
        process_one_run(
            runtime, frames,
            [&](std::size_t t) {
                return StereoFrame{l[t], r[t]};
            },
            [&](std::size_t t, StereoFrame f) {
                l[t] = f.left;
                r[t] = f.right;
            });
    }
}

NodeValues apply_node_controls(EffectNodeRuntime& node) noexcept {
    NodeValues values{};
    std::visit([&]<class P>(P& p) { advance_controls(p, node.slots, values); }, node.processor);
    return values;
}

StereoFrame process_effect_block(EffectGraphRuntime& runtime, float left, float right) noexcept {
    const double tempo = runtime.tempo_bpm();
    for (const std::uint64_t p : runtime.order) {
        EffectNodeRuntime& node = runtime.nodes[p];
        // Inputs first (their lines advance), then controls, then the processor.
        const WideFrame out = std::visit(
            [&]<class P>(P& processor) -> WideFrame {
                if constexpr (std::is_same_v<P, InputProcessor>) {
                    return {scrub(left), scrub(right)};
                } else {
                    const WideFrame in = node_input(runtime, p, node);
                    NodeValues values{};
                    advance_controls(processor, node.slots, values);
                    if constexpr (std::is_same_v<P, StudioProcessor>) {
                        const StereoFrame f = process_studio_processor(processor, static_cast<float>(in.left),
                                                                       static_cast<float>(in.right), tempo);
                        return {f.left, f.right};
                    } else {
                        return processor.process(in, values);
                    }
                }
            },
            node.processor);
        runtime.frames[p] = scrubbed(out);
    }
    return runtime.frames[runtime.output_index];
}

}  // namespace orrin::fx
