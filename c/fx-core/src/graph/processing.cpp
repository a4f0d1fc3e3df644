#include "orrin/fx/graph/processing.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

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
    if constexpr (requires { processor.process_run(in, out, frames); }) {
        processor.process_run(in + t, out + t, frames - t);
        for (; t < frames; ++t) out[t] = scrubbed({out[t].left, out[t].right});
        return;
    }
    for (; t < frames; ++t) out[t] = scrubbed(processor.process(in[t], values));
}

// One input's run added into the sums: the first input starts them from 0
// (so -0 becomes +0 as in the frame step's sum), the last keeps them finite.
template <bool First, bool Last, bool Lined>
void add_run_input(WideFrame* sum, const StereoFrame* source, double gain, InputDelayLine* line,
                   std::size_t frames) noexcept {
    for (std::size_t t = 0; t < frames; ++t) {
        StereoFrame frame = source[t];
        if constexpr (Lined) frame = line->exchange(frame);
        WideFrame s = First ? WideFrame{} : sum[t];
        s.left += static_cast<double>(frame.left) * gain;
        s.right += static_cast<double>(frame.right) * gain;
        if constexpr (Last) {
            const StereoFrame clean = scrubbed(s);
            s = {clean.left, clean.right};
        }
        sum[t] = s;
    }
}

// The node's inputs over a run: each source's run through its line and gain,
// summed in input order frame by frame as the frame step sums them, then kept finite.
void gather_run_input(EffectGraphRuntime& runtime, std::size_t index, EffectNodeRuntime& node,
                      std::size_t frames) noexcept {
    const std::vector<ResolvedInput>& inputs = runtime.inputs[index];
    WideFrame* sum = runtime.run_input.data();
    if (inputs.empty()) {
        std::fill_n(sum, frames, WideFrame{});
        return;
    }
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const StereoFrame* source = runtime.run_frames.data() + inputs[k].source * kEffectRunFrames;
        const double gain = inputs[k].gain;
        InputDelayLine* line =
            !node.input_lines.empty() && !node.input_lines[k].buffer.empty() ? &node.input_lines[k] : nullptr;
        const bool first = k == 0;
        const bool last = k + 1 == inputs.size();
        const auto add = [&]<bool F, bool L>() {
            if (line != nullptr) {
                add_run_input<F, L, true>(sum, source, gain, line, frames);
            } else {
                add_run_input<F, L, false>(sum, source, gain, nullptr, frames);
            }
        };
        if (first && last) {
            add.template operator()<true, true>();
        } else if (first) {
            add.template operator()<true, false>();
        } else if (last) {
            add.template operator()<false, true>();
        } else {
            add.template operator()<false, false>();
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
                    for (std::size_t t = 0; t < frames; ++t) {
                        const StereoFrame x = in(t);
                        run[t] = scrubbed({x.left, x.right});
                    }
                } else {
                    gather_run_input(runtime, p, node, frames);
                    const WideFrame* const sum = runtime.run_input.data();
                    if constexpr (std::is_same_v<P, StudioProcessor>) {
                        process_studio_run(processor, node.slots, std::span(sum, frames), std::span(run, frames),
                                           tempo);
                        for (std::size_t t = 0; t < frames; ++t) run[t] = scrubbed({run[t].left, run[t].right});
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
