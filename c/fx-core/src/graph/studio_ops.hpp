// The five operations of each studio sub-kind, where each sub-kind plugs into
// the family's one dispatch (studio.cpp). A sub-kind provides a `State` record
// and these static functions:
//   construct(shape, values) -> State*     values already converted, count checked
//   update(State&, values)                 the smoothed control values, every frame
//   process(State&, StereoFrame, tempo)    one frame
//   reset(State&)                          clears signal state, keeps settings
//   at_rest(const State&, slots)           no energy can still reach the output
//   matches(const State&, shape)           the state still has the planned shape
//   allocation(const State&)               the record and buffers it holds
// and `kProcesses` once its per-frame operation exists.
#pragma once

#include <span>

#include "orrin/base/assert.hpp"
#include "orrin/fx/graph/studio.hpp"

// Each sub-kind's operations, specialised for its StudioKind.
#include "dynamics/dynamics_ops.hpp"
#include "multiband/multiband_ops.hpp"
#include "octave/octave_ops.hpp"
#include "resonance/resonance_ops.hpp"
#include "spatial/delay_room_ops.hpp"
#include "spatial/modulated_kinds.hpp"
#include "spatial/rotary_ops.hpp"

namespace orrin::fx::detail {

// A sub-kind whose processor has not landed. Graphs holding its kinds are
// refused before construction, so none of these is reached.
struct PendingStudio {
    static constexpr bool kProcesses = false;
    struct State {};

    static State* construct(const StorageShape&, std::span<const double>) noexcept {
        stop("studio sub-kind without a processor");
    }
    template <class S>
    static void update(S&, std::span<const double>) noexcept {}
    template <class S>
    static StereoFrame process(S&, StereoFrame, double) noexcept {
        stop("studio sub-kind without a processor");
    }
    template <class S>
    static void reset(S&) noexcept {}
    template <class S>
    static bool at_rest(const S&, std::span<const ControlSlot>) noexcept {
        return true;
    }
    template <class S>
    static bool matches(const S&, const StorageShape&) noexcept {
        return false;
    }
    template <class S>
    static dsp::StorageSize allocation(const S&) noexcept {
        return {};
    }
};

// Later sub-kinds specialise this for their StudioKind. Conversions the
// dispatch owes them: the stereo chorus's voices (studio_chorus_voices), the
// harmonic tremolo's division (tempo_division_beats) and the limiter's order
// (limiter_settings_values); the envelope filter's rest test reads
// studio_slot_target for `mix`, `listen_key` and `envelope_body_hz`; the
// transient shaper is always at rest and the multiband when its crossovers are.
template <StudioKind K>
struct StudioOps : PendingStudio {};

}  // namespace orrin::fx::detail
