// The stereo chorus: up to four voices per channel reading one line each at
// LFO-driven delays, with tempo-synced rate, drift and a wet filter. Every
// setting glides through its own 18 ms ramp.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/fx/graph/studio.hpp"
#include "spatial/modulation_shared.hpp"

namespace orrin::fx {

// The sanitised controls: each non-finite value is its default, then clamped.
struct ChorusSettings {
    double lfo_rate_hz = 0.65;
    double cycle_beats = 0.0;
    double base_delay_ms = 9.0;
    double mod_depth_ms = 3.2;
    double tap_spread_ms = 7.0;
    double spread = 0.9;
    double stereo_phase = 110.0;
    double wave_shape = 0.0;
    double drift = 0.18;
    double low_cut_hz = 120.0;
    double high_cut_hz = 9600.0;
    double width = 1.0;
    double gain_db = 0.0;
    double mix = 0.36;
    std::uint8_t voices = 3;  // 1..4
    friend bool operator==(const ChorusSettings&, const ChorusSettings&) = default;
};

// The fifteen controls in descriptor order (`voices` first, `cycle_beats` last).
ChorusSettings chorus_settings(std::span<const double> values) noexcept;
inline constexpr std::size_t kStereoChorusValues = 15;

struct StereoChorusState {
    spatial::HistoryPair lines;  // 78 ms each
    std::array<ParameterRamp, 4> voice_gains{};
    double base_samples = 0.0;
    double spread_samples = 0.0;
    DelayPairCrossfade delays{};  // over (base, spread)
    double sample_rate = 0.0;     // clamped to 8000..=384000
    double tempo_bpm = 120.0;
    ChorusSettings settings{};
    // The values `settings` was last worked out from: the same bits give the
    // same settings, so an update with them has nothing to do.
    std::array<double, kStereoChorusValues> settings_values{};
    double lfo_phase = 0.0;
    double drift_phase = 0.0;
    ParameterRamp increment{};     // LFO cycles per frame
    ParameterRamp depth{};         // samples
    ParameterRamp voice_spread{};  // cycles
    ParameterRamp stereo_phase{};  // cycles
    ParameterRamp shape{};
    ParameterRamp drift{};
    ParameterRamp mix{};
    ParameterRamp gain{};  // linear
    RampedFilter wet_filter;
    bool started = false;
};

StereoChorusState* stereo_chorus_new(const StorageShape& shape, std::span<const double> values);
void stereo_chorus_update(StereoChorusState& state, std::span<const double> values) noexcept;
StereoFrame stereo_chorus_process(StereoChorusState& state, StereoFrame in, double tempo_bpm) noexcept;
// Frames of held controls at one tempo, as stereo_chorus_process one by one
// (each input rounded to binary32 first) gives them, bit for bit.
void stereo_chorus_process_run(StereoChorusState& state, std::span<const WideFrame> in, std::span<StereoFrame> out,
                               double tempo_bpm) noexcept;
void stereo_chorus_reset(StereoChorusState& state) noexcept;

namespace detail {

template <StudioKind K>
struct StudioOps;

template <>
struct StudioOps<StudioKind::StereoChorus> {
    using State = StereoChorusState;

    static State* construct(const StorageShape& shape, std::span<const double> values) {
        return stereo_chorus_new(shape, values);
    }
    static void update(State& state, std::span<const double> values) noexcept { stereo_chorus_update(state, values); }
    static StereoFrame process(State& state, StereoFrame in, double tempo_bpm) noexcept {
        return stereo_chorus_process(state, in, tempo_bpm);
    }
    static void process_held(State& state, std::span<const WideFrame> in, std::span<StereoFrame> out,
                             double tempo_bpm) noexcept {
        stereo_chorus_process_run(state, in, out, tempo_bpm);
    }
    static void reset(State& state) noexcept { stereo_chorus_reset(state); }
    static bool at_rest(const State& state, std::span<const ControlSlot>) noexcept;
    static bool matches(const State& state, const StorageShape& shape) noexcept {
        return state.lines.matches(shape, StudioKind::StereoChorus, state.sample_rate);
    }
    static dsp::StorageSize allocation(const State& state) noexcept { return state.lines.allocation(sizeof(State)); }
};

}  // namespace detail
}  // namespace orrin::fx
