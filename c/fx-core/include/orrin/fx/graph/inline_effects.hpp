// The processors of the inline kinds with state: soft clipper, phaser,
// chorus, stereo width, echo and plate reverb. Each owns one record on the
// heap (the kind's planned state bytes: the effect's state plus the control
// values it was last given) and the record's buffers, so a node stays small.
// A control group is applied again only when one of its values differs from
// the copy (a NaN always differs).
#pragma once

#include <array>
#include <memory>

#include "orrin/fx/delay/echo.hpp"
#include "orrin/fx/graph/basic_effects.hpp"
#include "orrin/fx/graph/modulation.hpp"
#include "orrin/fx/graph/stereobus.hpp"
#include "orrin/fx/modulation/phaser.hpp"
#include "orrin/fx/reverb/dattorro.hpp"

namespace orrin::fx {

// The forward declaration is enough here because each `build` takes the node only by const
// reference, so the full type is needed only where the `build` bodies are.
struct NodeBuild;
// A node's first 16 control values (NodeValues).
using InlineValues = std::array<double, 16>;

// The ten copied values are split into groups of six, one and three, so a change to one group, say
// a single filter value, does not make the other two apply again.
struct EchoNode {
    EchoState echo;
    std::array<double, 6> settings{};
    double offset = 0.0;
    std::array<double, 3> filter{};
};

// Nine copied values in groups of four, two and three, compared separately. A change to a
// diffusion value alone leaves the other two groups as they were last applied.
struct PlateNode {
    PlateReverb plate;
    std::array<double, 4> controls{};
    std::array<double, 2> diffusion{};
    std::array<double, 3> filter{};
};

// All eight copies form one group, so a change to any of them applies the whole set.
struct StereoWidthNode {
    StereoWidth width;
    std::array<double, 8> values{};
};

// The shared operations of a processor holding one record `R`.
template <class R>
struct HeldProcessor {
    // The sole owner of the record, which makes every processor derived from this move-only. It is
    // null in a default-constructed or moved-from processor, and the inline methods dereference it
    // without a check, so `build` has to supply the record before any other call.
    std::unique_ptr<R> held;
};

struct SoftClipperProcessor : HeldProcessor<SoftClipperState> {
    static SoftClipperProcessor build(const NodeBuild& node);
    // Uses slots 0 and 1 only and hands them over on every call; no comparison is made at this
    // level.
    void refresh(const InlineValues& values) noexcept { soft_clipper_update(*held, values[0], values[1]); }
    // Each channel has its own clipper state. Input is narrowed to binary32 first, so a double 0.1
    // enters as about 0.1000000015; widening the result back to double is exact.
    WideFrame process(WideFrame frame, const InlineValues&) const noexcept {
        return {soft_clip(held->left, static_cast<float>(frame.left)),
                soft_clip(held->right, static_cast<float>(frame.right))};
    }
    // Leaves the record untouched, so the settings from the last `refresh` stay in force.
    void reset() noexcept {}
    bool at_rest() const noexcept { return soft_clipper_at_rest(*held); }
    bool matches(const EffectKind& kind, const StorageShape& shape) const noexcept;
    dsp::StorageSize allocation() const noexcept;
};

struct PhaserProcessor : HeldProcessor<PhaserState> {
    static PhaserProcessor build(const NodeBuild& node);
    void refresh(const InlineValues& values) noexcept {
        // Slots 0 to 3 in order; their positions must agree with the order of the phaser's
        // controls.
        phaser_update(*held, {values[0], values[1], values[2], values[3]});
    }
    WideFrame process(WideFrame frame, const InlineValues&) noexcept {
        const std::array<float, 2> out =
            phaser_process(*held, static_cast<float>(frame.left), static_cast<float>(frame.right));
        // Element 0 is the left channel and element 1 the right.
        return {out[0], out[1]};
    }
    void reset() noexcept;
    bool at_rest() const noexcept;
    bool matches(const EffectKind& kind, const StorageShape& shape) const noexcept;
    dsp::StorageSize allocation() const noexcept;
};

struct ChorusProcessor : HeldProcessor<Chorus> {
    static ChorusProcessor build(const NodeBuild& node);
    // Passes a view of slots 0 to 6, not a copy; the count must stay within the array's 16 values.
    void refresh(const InlineValues& values) noexcept { chorus_update(*held, std::span(values).first(7)); }
    WideFrame process(WideFrame frame, const InlineValues&) noexcept;
    void reset() noexcept;
    bool at_rest() const noexcept { return chorus_at_rest(*held); }
    bool matches(const EffectKind& kind, const StorageShape& shape) const noexcept;
    dsp::StorageSize allocation() const noexcept;
};

struct StereoWidthProcessor : HeldProcessor<StereoWidthNode> {
    static StereoWidthProcessor build(const NodeBuild& node);
    void refresh(const InlineValues& values) noexcept;
    WideFrame process(WideFrame frame, const InlineValues&) noexcept {
        const std::array<float, 2> out =
            stereo_width_process(held->width, static_cast<float>(frame.left), static_cast<float>(frame.right));
        return {out[0], out[1]};
    }
    // Only the effect state is passed on. The copied `values` survive, so a `refresh` with
    // unchanged controls after a reset does not apply them again.
    void reset() noexcept { stereo_width_reset(held->width); }
    bool at_rest() const noexcept { return stereo_width_at_rest(held->width); }
    bool matches(const EffectKind& kind, const StorageShape& shape) const noexcept;
    dsp::StorageSize allocation() const noexcept;
};

struct EchoProcessor : HeldProcessor<EchoNode> {
    static EchoProcessor build(const NodeBuild& node);
    void refresh(const InlineValues& values) noexcept;
    // The frame goes in as doubles, without the narrowing to binary32 that the plate and stereo
    // width steps do.
    WideFrame process(WideFrame frame, const InlineValues&) noexcept {
        return echo_process(held->echo, frame.left, frame.right);
    }
    // Takes no control values, so the run uses whatever the last `refresh` applied. Both pointers
    // must cover `frames` elements; input is double precision and output binary32.
    void process_run(const WideFrame* in, StereoFrame* out, std::size_t frames) noexcept {
        echo_process_run(held->echo, std::span(in, frames), std::span(out, frames));
    }
    // Resets the echo but keeps the three groups of copies, which still describe the settings last
    // given to it.
    void reset() noexcept { echo_reset(held->echo); }
    bool at_rest() const noexcept { return echo_at_rest(held->echo); }
    bool matches(const EffectKind& kind, const StorageShape& shape) const noexcept;
    dsp::StorageSize allocation() const noexcept;
};

struct PlateReverbProcessor : HeldProcessor<PlateNode> {
    static PlateReverbProcessor build(const NodeBuild& node);
    void refresh(const InlineValues& values) noexcept;
    WideFrame process(WideFrame frame, const InlineValues&) noexcept {
        const StereoFrame out =
            plate_reverb_process(held->plate, static_cast<float>(frame.left), static_cast<float>(frame.right));
        return {out.left, out.right};
    }
    // Input reaches the run as doubles, while `process` narrows each sample before the call, so
    // any narrowing in a run has to happen inside `plate_reverb_process_run`.
    void process_run(const WideFrame* in, StereoFrame* out, std::size_t frames) noexcept {
        plate_reverb_process_run(held->plate, std::span(in, frames), std::span(out, frames));
    }
    void reset() noexcept { plate_reverb_reset(held->plate); }
    bool at_rest() const noexcept { return plate_reverb_at_rest(held->plate); }
    bool matches(const EffectKind& kind, const StorageShape& shape) const noexcept;
    dsp::StorageSize allocation() const noexcept;
};

}  // namespace orrin::fx
