// The studio operations of the level-driven sub-kinds: de-esser, transient
// shaper, envelope filter, true-peak limiter, dynamic equalizer and expander.
#pragma once

#include <span>

#include "orrin/fx/dynamics/envelope.hpp"
#include "orrin/fx/dynamics/equalizer.hpp"
#include "orrin/fx/dynamics/sibilance.hpp"
#include "orrin/fx/dynamics/transient.hpp"
#include "orrin/fx/gate/lookahead.hpp"
#include "orrin/fx/graph/studio.hpp"
#include "orrin/fx/loudness/reconstruction.hpp"
#include "shared/studio_helpers.hpp"

namespace orrin::fx::detail {

// Left undefined, so using a sub-kind that has no specialization fails to compile.
template <StudioKind K>
struct StudioOps;

// The sub-kinds sized by their rate alone: built from the values at the
// planned rate, the record is their only allocation, and their shape is the
// rate they were built at.
template <StudioKind K, class S, S (*New)(std::span<const double>, float) noexcept,
          void (*Update)(S&, std::span<const double>) noexcept, StereoFrame (*Process)(S&, float, float) noexcept,
          void (*Reset)(S&) noexcept>
struct RateStudioOps {
    using State = S;
    // The caller owns the record. New's result is built straight into the heap storage, with no
    // temporary to copy or move.
    static State* construct(const StorageShape& shape, std::span<const double> values) {
        return new State(New(values, studio::planned_rate(shape, K)));
    }
    static void update(State& s, std::span<const double> values) noexcept { Update(s, values); }
    // The last argument is ignored, as the wrapped functions take only the state and the two
    // samples.
    static StereoFrame process(State& s, StereoFrame f, double) noexcept { return Process(s, f.left, f.right); }
    static void reset(State& s) noexcept { Reset(s); }
    // Compares the planned rate with the one the state recorded when it was built, so S needs a
    // sample_rate member that updates leave alone.
    static bool matches(const State& state, const StorageShape& shape) noexcept {
        return studio::rate_shape_matches(shape, K, 0, state.sample_rate);
    }
    // Counts the record alone, which holds only while S keeps no heap storage of its own. A
    // sub-kind with a buffer needs its own version, as the expander has.
    static dsp::StorageSize allocation(const State&) noexcept { return dsp::StorageSize::of_record(sizeof(State)); }
};

template <>
struct StudioOps<StudioKind::DeEsser>
    : RateStudioOps<StudioKind::DeEsser, DeEsser, de_esser_new, de_esser_update, de_esser_process, de_esser_reset> {
    static bool at_rest(const State& s, std::span<const ControlSlot>) noexcept { return de_esser_at_rest(s); }
};

// Always at rest: its envelopes never reach the output on silent input.
template <>
struct StudioOps<StudioKind::TransientShaper>
    : RateStudioOps<StudioKind::TransientShaper, TransientShaper, transient_shaper_new, transient_shaper_update,
                    transient_shaper_process, transient_shaper_reset> {
    static bool at_rest(const State&, std::span<const ControlSlot>) noexcept { return true; }
};

template <>
struct StudioOps<StudioKind::DynamicEqualizer>
    : RateStudioOps<StudioKind::DynamicEqualizer, DynamicEq, dynamic_eq_new, dynamic_eq_update, dynamic_eq_process,
                    dynamic_eq_reset> {
    // Takes a whole run under one set of controls: the settings are read from the state, not per
    // frame. Both spans must have the same length, which the run checks.
    static void process_held(State& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
        dynamic_eq_process_run(s, in, out);
    }
    // Looks only at the filter states, which must all be exactly zero. The mean square and the
    // gain amount may still be falling.
    static bool at_rest(const State& s, std::span<const ControlSlot>) noexcept { return dynamic_eq_at_rest(s); }
};

template <>
struct StudioOps<StudioKind::EnvelopeFilter>
    : RateStudioOps<StudioKind::EnvelopeFilter, EnvelopeFilter, envelope_filter_new, envelope_filter_update,
                    envelope_filter_process, envelope_filter_reset> {
    // Needs the slots, unlike its neighbours: a mix, listen or body control that is about to rise
    // has to count before the state's cached values show it.
    static bool at_rest(const State& s, std::span<const ControlSlot> slots) noexcept;
};

// Built from the controls in its settings order.
Limiter limiter_from_values(std::span<const double> values, float rate) noexcept;
void limiter_update_values(Limiter& state, std::span<const double> values) noexcept;

// Binds the two adapters above, since the limiter takes a settings record where the base expects a
// span of values.
template <>
struct StudioOps<StudioKind::Limiter>
    : RateStudioOps<StudioKind::Limiter, Limiter, limiter_from_values, limiter_update_values, true_peak_limiter_process,
                    true_peak_limiter_reset> {
    static void process_held(State& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
        true_peak_limiter_process_run(s, in, out);
    }
    // Rest is read from the delay count alone; neither the gain nor the slots are consulted.
    static bool at_rest(const State& s, std::span<const ControlSlot>) noexcept { return s.delay_count == 0; }
};

// Stands outside RateStudioOps because its storage depends on the lookahead mode and frame count
// as well as the rate. A change in any of the three makes matches false, while the other controls
// go through update in place.
template <>
struct StudioOps<StudioKind::Expander> {
    using State = ExpanderState;
    static State* construct(const StorageShape& shape, std::span<const double> values);
    static void update(State& s, std::span<const double> values) noexcept { expander_update(s, values); }
    static StereoFrame process(State& s, StereoFrame f, double) noexcept {
        return expander_process(s, f.left, f.right);
    }
    static void reset(State& s) noexcept { expander_reset(s); }
    static bool at_rest(const State& s, std::span<const ControlSlot>) noexcept { return expander_at_rest(s); }
    static bool matches(const State& s, const StorageShape& shape) noexcept;
    static dsp::StorageSize allocation(const State& s) noexcept;
};

}  // namespace orrin::fx::detail
