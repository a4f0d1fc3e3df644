// A node's processing state: one variant per inline kind (input to phaser) and
// the studio family for the kinds after them. Each inline processor provides
//   static build(const NodeBuild&)        on the control thread
//   refresh(values)                       the node's first 16 smoothed values
//   process(frame, values) -> WideFrame   one frame
//   reset(), at_rest()
//   matches(kind, shape)                  the state still has the planned shape
//   allocation()                          the record and buffers it holds
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/filter/biquad/equalizer.hpp"
#include "orrin/fx/graph/compressor.hpp"
#include "orrin/fx/graph/inline_effects.hpp"
#include "orrin/fx/graph/studio.hpp"

namespace orrin::fx {

// The control values an inline processor reads, slot order; entries beyond
// the node's slots stay 0.
inline constexpr std::size_t kMaxInlineControls = 16;
using NodeValues = std::array<double, kMaxInlineControls>;

// What a processor is built from: the node's kind, its planned shape and its
// planned values in descriptor order.
struct NodeBuild {
    const EffectKind& kind;
    const StorageShape& shape;
    std::span<const double> values;
    float sample_rate = 0.0f;
};

// A processor without state: `input`, `gain` and `mixer` differ only in how they scale.
struct StatelessProcessor {
    void refresh(const NodeValues&) noexcept {}
    void reset() noexcept {}
    bool at_rest() const noexcept { return true; }
    bool matches(const EffectKind&, const StorageShape&) const noexcept { return true; }
    dsp::StorageSize allocation() const noexcept { return {}; }
};

struct InputProcessor : StatelessProcessor {
    static InputProcessor build(const NodeBuild& node) noexcept;
    WideFrame process(WideFrame frame, const NodeValues&) const noexcept { return frame; }
};

// `level`, then `pan`, which only ever attenuates one side.
struct GainProcessor : StatelessProcessor {
    static GainProcessor build(const NodeBuild& node) noexcept;
    WideFrame process(WideFrame frame, const NodeValues& values) const noexcept {
        const double level = values[0];
        const double pan = values[1];
        return {frame.left * (level * (1.0 - std::max(pan, 0.0))), frame.right * (level * (1.0 + std::min(pan, 0.0)))};
    }
};

struct MixerProcessor : StatelessProcessor {
    static MixerProcessor build(const NodeBuild& node) noexcept;
    WideFrame process(WideFrame frame, const NodeValues& values) const noexcept {
        return {frame.left * values[0], frame.right * values[0]};
    }
};

// The equalizer's section, designed again only when its controls change.
struct EqualizerProcessor {
    std::unique_ptr<filter::BiquadSection> section;

    static EqualizerProcessor build(const NodeBuild& node);
    void refresh(const NodeValues& values) noexcept;
    WideFrame process(WideFrame frame, const NodeValues&) noexcept {
        section->process(frame.left, frame.right);
        return frame;
    }
    // process over a run with held controls: each output frame, unrounded, to emit(t, left, right).
    template <class Emit>
    void process_wide_run(const WideFrame* in, std::size_t frames, Emit&& emit) noexcept {
        section->process_run(in, frames, emit);
    }
    void reset() noexcept { section->reset(); }
    bool at_rest() const noexcept { return section->is_at_rest(); }
    bool matches(const EffectKind&, const StorageShape&) const noexcept { return true; }
    dsp::StorageSize allocation() const noexcept { return dsp::StorageSize::of_record(sizeof(filter::BiquadSection)); }
};

// The frequency, gain and Q of an equalizer of `mode`: the pass modes have no gain control.
filter::BiquadParameters equalizer_parameters(filter::EqualizerMode mode, std::span<const double> values) noexcept;

// Alternative i is kind byte i for the inline kinds 0..11; the studio kinds share the last.
using NodeProcessor =
    std::variant<InputProcessor, GainProcessor, MixerProcessor, EqualizerProcessor, EchoProcessor, PlateReverbProcessor,
                 StereoWidthProcessor, BusDynamicsProcessor, CompressorProcessor, SoftClipperProcessor, ChorusProcessor,
                 PhaserProcessor, StudioProcessor>;

inline constexpr std::size_t kStudioProcessorIndex = std::variant_size_v<NodeProcessor> - 1;
static_assert(kStudioProcessorIndex == static_cast<std::size_t>(EffectKindCode::StereoDelay));

// The processor of one node; stops when the shape does not belong to the kind.
NodeProcessor build_node_processor(const NodeBuild& node);

}  // namespace orrin::fx
