// The harmonic tremolo: a one-pole crossover whose two bands are modulated
// by taps of one LFO, smoothed like an optical cell and eased after picks.
#pragma once

#include <array>
#include <span>

#include "orrin/fx/graph/studio.hpp"

namespace orrin::fx {

struct HarmonicTremolo {
    double phase = 0.0;
    bool produced = false;
    std::array<double, 17> copies{};  // slot 4 in beats
    std::array<double, 2> crossover{};
    double crossover_coefficient = 0.0;
    double low_gain = 1.0;
    double high_gain = 1.0;
    std::array<double, 4> taps{};  // left low, left high, right low, right high
    double lamp_attack = 1.0;
    double lamp_release = 1.0;
    double peak = 0.0;
    double slow = 0.0;
    double amount = 0.0;
    double peak_retention = 0.0;
    double slow_coefficient = 0.0;
    double pick_floor = 0.0;
    double recovery_retention = 0.0;
    float sample_rate = 0.0f;
};

// `values` with slot 4 already in beats.
HarmonicTremolo* harmonic_tremolo_new(float sample_rate, std::span<const double> values);
void harmonic_tremolo_update(HarmonicTremolo& tremolo, std::span<const double> values) noexcept;
StereoFrame harmonic_tremolo_process(HarmonicTremolo& tremolo, StereoFrame in, double tempo_bpm) noexcept;
void harmonic_tremolo_reset(HarmonicTremolo& tremolo) noexcept;
// The shaped LFO at phase `y` (any real; taken modulo 1).
double tremolo_lfo(const HarmonicTremolo& tremolo, double y) noexcept;

namespace detail {

template <StudioKind K>
struct StudioOps;

template <>
struct StudioOps<StudioKind::HarmonicTremolo> {
    using State = HarmonicTremolo;

    // Both convert the division index to beats first.
    static State* construct(const StorageShape& shape, std::span<const double> values);
    static void update(State& state, std::span<const double> values) noexcept;
    static StereoFrame process(State& state, StereoFrame in, double tempo_bpm) noexcept {
        return harmonic_tremolo_process(state, in, tempo_bpm);
    }
    static void reset(State& state) noexcept { harmonic_tremolo_reset(state); }
    static bool at_rest(const State& state, std::span<const ControlSlot>) noexcept {
        return state.crossover[0] == 0.0 && state.crossover[1] == 0.0;
    }
    static bool matches(const State& state, const StorageShape& shape) noexcept;
    static dsp::StorageSize allocation(const State&) noexcept { return dsp::StorageSize::of_record(sizeof(State)); }
};

}  // namespace detail
}  // namespace orrin::fx
