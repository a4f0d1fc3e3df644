// The band-split studio sub-kinds: the harmonic drive (10), the multiband compressor (18), and through the
// distortion header the saturation (9).
#pragma once

#include <span>

#include "distortion/saturation_ops.hpp"
#include "orrin/fx/graph/studio.hpp"
#include "orrin/fx/multiband/drive.hpp"
#include "orrin/fx/multiband/multiband.hpp"

namespace orrin::fx::detail {

// A stateless adapter: the static calls forward to the harmonic drive's free functions, and what
// lasts between frames lives in the State the caller passes in.
template <>
struct StudioOps<StudioKind::HarmonicDrive> {
    using State = HarmonicDrive;

    static State* construct(const StorageShape& shape, std::span<const double> values);
    static void update(State& state, std::span<const double> values) noexcept { harmonic_drive_update(state, values); }
    // The trailing double is part of the common signature and is ignored here; the result depends
    // on the state and the frame.
    static StereoFrame process(State& state, StereoFrame frame, double) noexcept {
        return harmonic_drive_process(state, frame);
    }
    static void process_held(State& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
        harmonic_drive_process_run(state, in, out);
    }
    static void reset(State& state) noexcept { harmonic_drive_reset(state); }
    // Rest is judged from the state alone, so the control slots have no influence on the answer.
    static bool at_rest(const State& state, std::span<const ControlSlot>) noexcept {
        return harmonic_drive_at_rest(state);
    }
    static bool matches(const State& state, const StorageShape& shape) noexcept;
    // The figure comes from the type, not the instance, so it is the same for every harmonic drive
    // state.
    static dsp::StorageSize allocation(const State&) noexcept { return {sizeof(State), 1}; }
};

// The same adapter shape for the multiband compressor, with a state that is likewise owned by the
// caller.
template <>
struct StudioOps<StudioKind::Multiband> {
    using State = Multiband;

    static State* construct(const StorageShape& shape, std::span<const double> values);
    static void update(State& state, std::span<const double> values) noexcept { multiband_update(state, values); }
    static StereoFrame process(State& state, StereoFrame frame, double) noexcept {
        return multiband_process(state, frame);
    }
    // Takes wide frames and writes narrow ones, whereas process takes and returns a StereoFrame.
    static void process_held(State& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
        multiband_process_run(state, in, out);
    }
    static void reset(State& state) noexcept { multiband_reset(state); }
    static bool at_rest(const State& state, std::span<const ControlSlot>) noexcept { return multiband_at_rest(state); }
    static bool matches(const State& state, const StorageShape& shape) noexcept;
    static dsp::StorageSize allocation(const State&) noexcept { return dsp::StorageSize::of_record(sizeof(State)); }
};

}  // namespace orrin::fx::detail
