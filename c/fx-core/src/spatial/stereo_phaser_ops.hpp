// The stereo phaser: per channel twelve lattice all-pass stages with
// feedback, taps after 4, 6, 8 and 12 stages, coefficients refreshed at
// about 4 kHz and ramped linearly in between.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/fx/graph/studio.hpp"
#include "orrin/fx/spatial/stereo_phaser.hpp"

namespace orrin::fx {

inline constexpr std::size_t kPhaserStages = 12;

// One all-pass stage of both channels, the left in lane 0 and the right in
// lane 1, so that one pair of double lanes steps both.
struct PhaserStage {
    alignas(16) std::array<double, 2> state{};
    alignas(16) std::array<double, 2> coefficient{};
    alignas(16) std::array<double, 2> increment{};
};

struct StereoPhaserChannels {
    std::array<PhaserStage, kPhaserStages> stages{};
    alignas(16) std::array<double, 2> feedback{};
    std::array<std::array<float, 2>, 2> bass{};  // per channel, the low cut's two states
};

// What both channels share.
struct PhaserSettings {
    double regeneration = 0.0;
    double damping = 1.0;
    double wet_trim = 1.0;
    float bass = 0.0f;
    float mix = 0.0f;
};

struct StereoPhaser {
    StereoPhaserChannels channels{};
    double lfo_phase = 0.0;
    double envelope = 0.0;
    double attack = 0.0;
    double release = 0.0;
    std::array<double, 4> weights{};  // taps after 4, 6, 8 and 12 stages
    double weight_coefficient = 0.0;
    std::uint32_t stage_index = 0;
    std::uint32_t period = 1;  // frames between coefficient refreshes
    std::uint32_t countdown = 0;
    double spread_in_use = 0.0;
    std::array<double, kPhaserStages> multipliers{};
    PhaserSettings settings;
    std::array<double, 16> copies{};
    float sample_rate = 0.0f;
    bool initialized = false;
};

StereoPhaser* stereo_phaser_new(float sample_rate, std::span<const double> values);
void stereo_phaser_update(StereoPhaser& phaser, std::span<const double> values) noexcept;
StereoFrame stereo_phaser_process(StereoPhaser& phaser, StereoFrame in, double tempo_bpm) noexcept;
void stereo_phaser_reset(StereoPhaser& phaser) noexcept;
bool stereo_phaser_at_rest(const StereoPhaser& phaser) noexcept;
// 2^(e_i x spread) for the twelve stages' exponents.
std::array<double, kPhaserStages> phaser_stage_multipliers(double spread) noexcept;
// Frames of held controls at one tempo, as stereo_phaser_process one by one
// (each input rounded to binary32 first) gives them, bit for bit.
void stereo_phaser_process_run(StereoPhaser& phaser, std::span<const WideFrame> in, std::span<StereoFrame> out,
                               double tempo_bpm) noexcept;

namespace detail {

template <StudioKind K>
struct StudioOps;

template <>
struct StudioOps<StudioKind::StereoPhaser> {
    using State = StereoPhaser;

    static State* construct(const StorageShape& shape, std::span<const double> values);
    static void update(State& state, std::span<const double> values) noexcept { stereo_phaser_update(state, values); }
    static StereoFrame process(State& state, StereoFrame in, double tempo_bpm) noexcept {
        return stereo_phaser_process(state, in, tempo_bpm);
    }
    static void process_held(State& state, std::span<const WideFrame> in, std::span<StereoFrame> out,
                             double tempo_bpm) noexcept {
        stereo_phaser_process_run(state, in, out, tempo_bpm);
    }
    static void reset(State& state) noexcept { stereo_phaser_reset(state); }
    static bool at_rest(const State& state, std::span<const ControlSlot>) noexcept {
        return stereo_phaser_at_rest(state);
    }
    static bool matches(const State& state, const StorageShape& shape) noexcept;
    static dsp::StorageSize allocation(const State&) noexcept { return dsp::StorageSize::of_record(sizeof(State)); }
};

}  // namespace detail
}  // namespace orrin::fx
