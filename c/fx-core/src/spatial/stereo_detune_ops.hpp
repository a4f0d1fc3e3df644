// The stereo detune: two pitch-shifted voices whose read heads move at a
// constant speed through their lines and jump back by a waveform-matched
// splice, with drift, transient protection and panning.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/filter/svf/design.hpp"
#include "orrin/fx/graph/studio.hpp"
#include "spatial/modulation_shared.hpp"

namespace orrin::fx {

struct DetuneVoice {
    bool splicing = false;
    double old_head = 0.0;  // delay of the head fading out
    std::uint64_t splice_length = 0;
    std::uint64_t splice_progress = 0;
    double base_delay = 0.0;  // samples; the head is at base_delay + offset
    double offset = 0.0;
    float pan_left = 0.0f;
    float pan_right = 0.0f;
    double ratio = 1.0;
    double drift_phase = 0.0;
    float peak = 0.0f;
    float slow = 0.0f;
    float hold = 0.0f;
};

// One channel's wet filter on the way into its line.
struct DetuneFilter {
    double low_cut_hz = 0.0;
    filter::SvfDesign64 high_pass;
    filter::SvfDesign64 low_pass;
};

struct StereoDetuneState {
    std::array<DetuneVoice, 2> voices{};  // A reads the left line as its own, B the right
    spatial::HistoryPair lines;           // 147 ms each
    std::array<DetuneFilter, 2> filters{};
    std::array<double, 17> cache{};  // the values of the last update
    float sample_rate = 0.0f;
    float source = 0.0f;  // the voice input, smoothed
    float source_coefficient = 0.0f;
    float peak_coefficient = 0.0f;
    float slow_coefficient = 0.0f;
    float recovery_coefficient = 0.0f;
};

StereoDetuneState* stereo_detune_new(const StorageShape& shape, std::span<const double> values);
void stereo_detune_update(StereoDetuneState& state, std::span<const double> values) noexcept;
StereoFrame stereo_detune_process(StereoDetuneState& state, StereoFrame in) noexcept;
// A run with the controls held: the frame step's bits and state.
void stereo_detune_process_run(StereoDetuneState& state, std::span<const WideFrame> in,
                               std::span<StereoFrame> out) noexcept;
void stereo_detune_reset(StereoDetuneState& state) noexcept;
bool stereo_detune_at_rest(const StereoDetuneState& state) noexcept;

// Where a head running out of range should land: the position in [low, high]
// whose next 7.75 ms best match the 7.75 ms at `head`, read through `voice`
// ('0' A, '1' B) with the present source blend; `fallback` on silence.
double detune_splice_search(const StereoDetuneState& state, std::size_t voice, double blend, double head,
                            double fallback, double low, double high) noexcept;

namespace detail {

template <StudioKind K>
struct StudioOps;

template <>
struct StudioOps<StudioKind::StereoDetune> {
    using State = StereoDetuneState;

    static State* construct(const StorageShape& shape, std::span<const double> values) {
        return stereo_detune_new(shape, values);
    }
    static void update(State& state, std::span<const double> values) noexcept { stereo_detune_update(state, values); }
    static StereoFrame process(State& state, StereoFrame in, double) noexcept {
        return stereo_detune_process(state, in);
    }
    static void process_held(State& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
        stereo_detune_process_run(state, in, out);
    }
    static void reset(State& state) noexcept { stereo_detune_reset(state); }
    static bool at_rest(const State& state, std::span<const ControlSlot>) noexcept {
        return stereo_detune_at_rest(state);
    }
    static bool matches(const State& state, const StorageShape& shape) noexcept {
        return state.lines.matches(shape, StudioKind::StereoDetune, state.sample_rate);
    }
    static dsp::StorageSize allocation(const State& state) noexcept { return state.lines.allocation(sizeof(State)); }
};

}  // namespace detail
}  // namespace orrin::fx
