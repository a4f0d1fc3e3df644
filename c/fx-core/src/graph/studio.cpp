/*
 * Runs the studio sub-kinds through one runtime switch: a processor holds a kind tag and an
 * untyped state pointer, and the tag alone decides which `State` type the pointer is cast to.
 * Construction picks the kind from the storage shape and stores both together, so every later
 * call, including destruction, must see the pair unchanged. Per frame, the control slots advance,
 * the sub-kind's update takes their values, and then its process makes the output frame. A run
 * does the same in a loop until the controls settle, then may hand over the remaining frames in
 * one call.
 */
#include "orrin/fx/graph/studio.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "orrin/base/assert.hpp"
#include "studio_ops.hpp"

namespace orrin::fx {
namespace {

using detail::StudioOps;
using K = StudioKind;

// The family's one dispatch: calls `f` with the operations of `kind`'s sub-kind.
template <class F>
decltype(auto) with_studio_ops(StudioKind kind, F&& f) {
    // Every branch must deduce the same return type, so a callable whose result would differ per
    // sub-kind has to state a common one, as construction does with `void*`.
    switch (kind) {
        case K::StereoDelay: return f(StudioOps<K::StereoDelay>{});
        case K::PatternDelay: return f(StudioOps<K::PatternDelay>{});
        case K::Room: return f(StudioOps<K::Room>{});
        case K::AcousticRoom: return f(StudioOps<K::AcousticRoom>{});
        case K::DeEsser: return f(StudioOps<K::DeEsser>{});
        case K::TransientShaper: return f(StudioOps<K::TransientShaper>{});
        case K::StereoMotion: return f(StudioOps<K::StereoMotion>{});
        case K::Flanger: return f(StudioOps<K::Flanger>{});
        case K::StereoChorus: return f(StudioOps<K::StereoChorus>{});
        case K::Saturation: return f(StudioOps<K::Saturation>{});
        case K::HarmonicDrive: return f(StudioOps<K::HarmonicDrive>{});
        case K::Resonance: return f(StudioOps<K::Resonance>{});
        case K::Octave: return f(StudioOps<K::Octave>{});
        case K::StereoDetune: return f(StudioOps<K::StereoDetune>{});
        case K::HarmonicTremolo: return f(StudioOps<K::HarmonicTremolo>{});
        case K::EnvelopeFilter: return f(StudioOps<K::EnvelopeFilter>{});
        case K::Limiter: return f(StudioOps<K::Limiter>{});
        case K::DynamicEqualizer: return f(StudioOps<K::DynamicEqualizer>{});
        case K::Multiband: return f(StudioOps<K::Multiband>{});
        case K::Expander: return f(StudioOps<K::Expander>{});
        case K::RotarySpeaker: return f(StudioOps<K::RotarySpeaker>{});
        case K::StereoPhaser: return f(StudioOps<K::StereoPhaser>{});
    }
    // Reached when `kind` holds a value that matches none of the cases.
    stop("studio sub-kind outside the family");
}

template <class Ops>
using StateOf = typename Ops::State;

}  // namespace

// Truncates a control value to a table index from 0 to 7: 2.9 picks entry 2, 0.5 picks entry 0 and
// 12.0 picks entry 7.
double tempo_division_beats(double division) noexcept {
    // NaN and negatives fail the comparison and take entry 0.
    const double index = division > 0.0 ? std::min(std::trunc(division), 7.0) : 0.0;
    return kTempoDivisions[static_cast<std::size_t>(index)].beats;
}

// Truncates after limiting, so 3.9 gives 3 and 300.0 gives 255; converting a double beyond the
// target's range would be undefined.
std::uint8_t studio_chorus_voices(double voices) noexcept {
    // Written as a negated comparison so that NaN also returns 0.
    if (!(voices > 0.0)) return 0;
    return static_cast<std::uint8_t>(std::min(voices, 255.0));
}

std::array<float, 8> limiter_settings_values(std::span<const double> values) noexcept {
    // Output position i takes input kOrder[i]: the first five stay in place, inputs 6 and 7 move
    // down to positions 5 and 6, and input 5 goes last.
    constexpr std::array<std::size_t, 8> kOrder = {0, 1, 2, 3, 4, 6, 7, 5};
    check(values.size() >= kOrder.size(), "limiter descriptor shape");
    std::array<float, 8> out{};
    for (std::size_t i = 0; i < kOrder.size(); ++i) out[i] = static_cast<float>(values[kOrder[i]]);
    return out;
}

// Without the self-assignment test, the state would move into `dropped` and be deleted there,
// leaving this processor empty.
StudioProcessor& StudioProcessor::operator=(StudioProcessor&& other) noexcept {
    if (this != &other) {
        // Takes the old state along with its old kind, and frees it when the block ends. This must
        // come before `kind_` is overwritten, or the old state would be deleted as the wrong type.
        StudioProcessor dropped(std::move(*this));
        kind_ = other.kind_;
        state_ = other.state_;
        // Leaves a single owner; otherwise both destructors would delete the same state.
        other.state_ = nullptr;
    }
    return *this;
}

StudioProcessor::~StudioProcessor() {
    if (state_ == nullptr) return;
    // Deleting through `void*` would not run the state's destructor, so the kind restores the
    // concrete type first. It follows that each `construct` must return an object made with plain
    // `new`.
    with_studio_ops(kind_, [this]<class Ops>(Ops) { delete static_cast<StateOf<Ops>*>(state_); });
}

// Rate, line and room shapes name their sub-kind in a field, while resonance and lookahead shapes
// each stand for a single one. Other shapes give no kind, which construction rejects.
std::optional<StudioKind> studio_shape_kind(const StorageShape& shape) noexcept {
    if (const auto* s = std::get_if<RateShape>(&shape)) return s->studio;
    if (const auto* s = std::get_if<LinesShape>(&shape)) return s->studio;
    if (const auto* s = std::get_if<RoomShape>(&shape)) return s->studio;
    if (std::holds_alternative<ResonanceShape>(shape)) return K::Resonance;
    if (std::holds_alternative<LookaheadShape>(shape)) return K::Expander;
    return std::nullopt;
}

StudioProcessor construct_studio_processor(const StorageShape& shape, std::span<const double> values) {
    const std::optional<StudioKind> kind = studio_shape_kind(shape);
    check(kind.has_value(), kPlannedLayoutMessage);
    const EffectKindRecord& record = studio_kind_record(*kind);
    // The count must match the record's descriptors exactly, since `Ops::construct` relies on it
    // having been checked.
    check(values.size() == record.descriptors.count, record.studio_message);
    void* state = with_studio_ops(*kind, [&]<class Ops>(Ops) -> void* { return Ops::construct(shape, values); });
    return StudioProcessor(*kind, state);
}

void reset_studio_processor(StudioProcessor& processor) noexcept {
    with_studio_ops(processor.kind(), [&]<class Ops>(Ops) { Ops::reset(processor.template state<StateOf<Ops>>()); });
}

// Reads no control slots: the frame is processed with whatever values the last update left in the
// state, so `update_studio_controls` has to run first for the controls to move.
StereoFrame process_studio_processor(StudioProcessor& processor, float left, float right, double tempo_bpm) noexcept {
    return with_studio_ops(processor.kind(), [&]<class Ops>(Ops) {
        return Ops::process(processor.template state<StateOf<Ops>>(), StereoFrame{left, right}, tempo_bpm);
    });
}

// Gives each frame the step, update, process order of the single-frame calls, but dispatches on
// the kind once for the whole run.
void process_studio_run(StudioProcessor& processor, std::span<ControlSlot> slots, std::span<const WideFrame> in,
                        std::span<StereoFrame> out, double tempo_bpm) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    // Once every slot's step keeps its bits, the values read stay the same: no more steps this run.
    const auto holding = [&] {
        return std::all_of(slots.begin(), slots.end(), [](const ControlSlot& s) { return slot_step_keeps_value(s); });
    };
    with_studio_ops(processor.kind(), [&]<class Ops>(Ops) {
        StateOf<Ops>& state = processor.template state<StateOf<Ops>>();
        std::array<double, kMaxStudioControls> values{};
        bool held = false;
        for (std::size_t t = 0; t < in.size(); ++t) {
            if (!held) {
                // Reading also advances every slot by one step, so it must happen once per frame
                // and stop once the values hold.
                values = read_control_values(slots, slots.size());
                // Tested after the step, so `values` already are the ones that stay. With no slots
                // the test is true at once.
                held = holding();
            }
            // Also runs on the frame where the values begin to hold, so the state has the final
            // values before the rest of the run is handed over.
            Ops::update(state, std::span<const double>(values.data(), slots.size()));
            // Held values leave the sub-kind's update nothing to change: the
            // rest of the run goes through in one call (with the tempo where
            // the sub-kind follows it).
            if constexpr (requires { Ops::process_held(state, in, out, tempo_bpm); }) {
                if (held) {
                    // Starts at frame t, which has been updated but not processed. If the values
                    // settle at t = 3 of 64 frames, frames 0 to 2 went singly and this call takes
                    // the other 61.
                    Ops::process_held(state, in.subspan(t), out.subspan(t), tempo_bpm);
                    return;
                }
            } else if constexpr (requires { Ops::process_held(state, in, out); }) {
                if (held) {
                    Ops::process_held(state, in.subspan(t), out.subspan(t));
                    return;
                }
            }
            out[t] = Ops::process(state, StereoFrame{static_cast<float>(in[t].left), static_cast<float>(in[t].right)},
                                  tempo_bpm);
        }
    });
}

void update_studio_controls(StudioProcessor& processor, std::span<ControlSlot> slots) noexcept {
    // Every slot moves one step per frame, whether or not the sub-kind reads it.
    const std::array<double, kMaxStudioControls> values = read_control_values(slots, slots.size());
    // Narrows the fixed-size array to the slots that exist, so the sub-kind does not see the zero
    // padding.
    const std::span<const double> used(values.data(), slots.size());
    with_studio_ops(processor.kind(),
                    [&]<class Ops>(Ops) { Ops::update(processor.template state<StateOf<Ops>>(), used); });
}

bool studio_processor_at_rest(const StudioProcessor& processor, std::span<const ControlSlot> slots) noexcept {
    return with_studio_ops(processor.kind(), [&]<class Ops>(Ops) {
        return Ops::at_rest(processor.template state<StateOf<Ops>>(), slots);
    });
}

bool studio_processor_matches(const StudioProcessor& processor, const EffectKind& kind,
                              const StorageShape& shape) noexcept {
    // Shapes are compared only between equal kinds, since the state's own operations judge the
    // shape.
    if (effect_kind_record(kind.code()).studio != processor.kind()) return false;
    return with_studio_ops(processor.kind(), [&]<class Ops>(Ops) {
        return Ops::matches(processor.template state<StateOf<Ops>>(), shape);
    });
}

dsp::StorageSize studio_processor_allocation(const StudioProcessor& processor) noexcept {
    return with_studio_ops(processor.kind(),
                           [&]<class Ops>(Ops) { return Ops::allocation(processor.template state<StateOf<Ops>>()); });
}

// Steps each of the first `count` slots once, in index order, and leaves the remaining entries at
// 0. A second call within a frame would advance the ramps twice.
std::array<double, kMaxStudioControls> read_control_values(std::span<ControlSlot> slots, std::size_t count) noexcept {
    check(count <= kMaxStudioControls, "effect slot index out of range");
    std::array<double, kMaxStudioControls> values{};
    for (std::size_t i = 0; i < count; ++i) values[i] = node_param_smoothed(slots, i);
    return values;
}

// Gives the value the ramp is heading for, not its current smoothed one, and does not advance it.
// The first matching slot wins; an absent key gives 0.0, the same as a target of 0.
double studio_slot_target(std::span<const ControlSlot> slots, EffectParameter key) noexcept {
    for (const ControlSlot& slot : slots) {
        if (slot.descriptor.parameter == key) return slot.ramp.target;
    }
    return 0.0;
}

}  // namespace orrin::fx
