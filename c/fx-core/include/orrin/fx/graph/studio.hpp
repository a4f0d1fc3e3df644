// The studio processor family: the processors of the kinds `stereo_delay` to
// `envelope_filter`, reached through five operations that dispatch on the
// sub-kind (construct, update controls, process a frame, reset, at-rest
// test), the tempo divisions the tempo-synced sub-kinds share, and the stereo
// motion state that this family builds for the tremolo and auto-pan kinds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/fx/graph/control.hpp"
#include "orrin/fx/graph/storage.hpp"

namespace orrin::fx {

// What stops a build handed a shape that does not belong to its node's kind.
inline constexpr std::string_view kPlannedLayoutMessage =
    "the borrowed document retains its validated processor layout";

struct TempoDivision {
    std::string_view label;
    double beats = 0.0;  // quarter notes; 0 runs at the rate in Hz instead
};

inline constexpr std::array<TempoDivision, 8> kTempoDivisions = {{
    {"Free time", 0.0},
    {"1/4", 1.0},
    {"1/8D", 0.75},
    {"1/4T", 2.0 / 3.0},
    {"1/8", 0.5},
    {"1/16D", 0.375},
    {"1/8T", 1.0 / 3.0},
    {"1/16", 0.25},
}};

// The value conversions the dispatch makes before a sub-kind sees its
// controls, at construction and at every update.
// A division control: its index truncated toward zero (negatives and NaN give
// 0, beyond the table the last entry), as beats.
double tempo_division_beats(double division) noexcept;
// The stereo chorus's voice count: clamped to 0..255, NaN 0, truncated.
std::uint8_t studio_chorus_voices(double voices) noexcept;
// The limiter's eight controls as binary32 in its settings order (slots 0, 1, 2, 3, 4, 6, 7, 5).
std::array<float, 8> limiter_settings_values(std::span<const double> values) noexcept;

// Built here for `stereo_tremolo` (mode 0) and `auto_pan` (mode 1).
struct StereoMotionState {
    double phase = 0.0;
    // lfo_rate_hz, depth, wave_shape, pulse_width, stereo_phase or pan, mix, cycle_beats
    std::array<double, 7> controls{};
    float sample_rate = 0.0f;
    std::uint8_t mode = 0;
};

// One studio node's processor: its sub-kind and an exclusively owned state
// record of that sub-kind, allocated at construction and freed with the processor.
class StudioProcessor {
public:
    StudioProcessor(StudioProcessor&& other) noexcept : kind_(other.kind_), state_(other.state_) {
        other.state_ = nullptr;
    }
    StudioProcessor& operator=(StudioProcessor&& other) noexcept;
    StudioProcessor(const StudioProcessor&) = delete;
    StudioProcessor& operator=(const StudioProcessor&) = delete;
    ~StudioProcessor();

    StudioKind kind() const noexcept { return kind_; }
    // The state record; `State` must be the sub-kind's.
    template <class State>
    State& state() noexcept {
        return *static_cast<State*>(state_);
    }
    template <class State>
    const State& state() const noexcept {
        return *static_cast<const State*>(state_);
    }

    // Takes ownership of `state`, a record of `kind`'s state type.
    StudioProcessor(StudioKind kind, void* state) noexcept : kind_(kind), state_(state) {}

private:
    StudioKind kind_;
    void* state_;
};

// The sub-kind a studio shape was planned for; none for the inline kinds' shapes.
std::optional<StudioKind> studio_shape_kind(const StorageShape& shape) noexcept;

// A value list of another length than the sub-kind's control count stops the
// process with the sub-kind's descriptor-shape message. Allocates.
StudioProcessor construct_studio_processor(const StorageShape& shape, std::span<const double> values);
void reset_studio_processor(StudioProcessor& processor) noexcept;
StereoFrame process_studio_processor(StudioProcessor& processor, float left, float right, double tempo_bpm) noexcept;
// A run of frames with one dispatch: per frame, every slot steps, the sub-kind
// takes the values and processes the frame, as update_studio_controls then
// process_studio_processor do. `out` (as long as `in`) is not yet scrubbed.
void process_studio_run(StudioProcessor& processor, std::span<ControlSlot> slots, std::span<const WideFrame> in,
                        std::span<StereoFrame> out, double tempo_bpm) noexcept;
// Advances every slot one step and hands the values to the sub-kind.
void update_studio_controls(StudioProcessor& processor, std::span<ControlSlot> slots) noexcept;
bool studio_processor_at_rest(const StudioProcessor& processor, std::span<const ControlSlot> slots) noexcept;
// Whether the processor belongs to a node of `kind` and its state still has
// the planned `shape`. Compares without building a shape, so it never allocates.
bool studio_processor_matches(const StudioProcessor& processor, const EffectKind& kind,
                              const StorageShape& shape) noexcept;
// The state record and buffers the processor holds.
dsp::StorageSize studio_processor_allocation(const StudioProcessor& processor) noexcept;

// The first `count` slot values after one smoothing step each, slot 0 first.
std::array<double, kMaxStudioControls> read_control_values(std::span<ControlSlot> slots, std::size_t count) noexcept;
// The target of the slot with `key`; 0 when the node has none.
double studio_slot_target(std::span<const ControlSlot> slots, EffectParameter key) noexcept;

}  // namespace orrin::fx
