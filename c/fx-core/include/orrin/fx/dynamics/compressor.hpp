// The compressor's building blocks: one detector's clamped settings and its
// soft-knee gain computer, the filtered peak/RMS sidechain, and the stereo
// core (linked, left and right detectors blended by a link amount) that the
// compressor kind and the multiband compressor run per band.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/fx/graph/control.hpp"

namespace orrin::fx {

// The six values of one detector, as they arrive (clamped on use).
struct DynamicsValues {
    float threshold_db = -20.0f;
    float ratio = 4.0f;
    float attack_ms = 10.0f;
    float release_ms = 120.0f;
    float knee_db = 6.0f;
    float makeup_db = 0.0f;
    friend bool operator==(const DynamicsValues&, const DynamicsValues&) = default;
};

// One detector: clamped settings, their coefficients and the gain state.
struct DynamicsSettings {
    DynamicsValues values;  // clamped
    std::uint64_t hold_samples = 0;
    std::uint64_t hold_counter = 0;
    float range_db = 0.0f;  // 0 = unlimited
    float program_release = 0.0f;
    float program_state = 0.0f;
    float program_coefficient = 0.0f;
    float slow_release_coefficient = 0.0f;  // at four times the release time
    float sample_rate = 1000.0f;
    float attack_coefficient = 0.0f;
    float release_coefficient = 0.0f;
    float makeup_gain = 1.0f;
    float gain_db = 0.0f;  // current gain change, <= 0 in normal operation
};

// The static soft-knee curve shared by the level-driven effects: `slope`
// times the overshoot, bent over a knee of `knee_db` centred on 0 overshoot.
// Compressors pass 1/ratio - 1 (a cut), the dynamic equalizer 1 - 1/ratio.
inline float soft_knee_curve(float overshoot_db, float slope, float knee_db) noexcept {
    if (knee_db > 0.0f && (overshoot_db < 0.0f ? -overshoot_db : overshoot_db) < knee_db / 2.0f) {
        const float t = overshoot_db + knee_db / 2.0f;
        return slope * (t * t) / (2.0f * knee_db);
    }
    return overshoot_db > 0.0f ? slope * overshoot_db : 0.0f;
}

// A level in dB with a 1e-6 floor; a level that is not finite gives -120.
float detector_level_db(float level) noexcept;

// Clamps the six values (defaults for non-finite ones), sets the coefficients
// at `rate` raised to at least 1000 and clears the state and the extensions.
DynamicsSettings dynamics_settings_apply(const DynamicsValues& values, float rate) noexcept;
// Clamps the values into `detector` and sets its coefficients again at its
// stored rate; gain, hold and program state stay.
void dynamic_eq_settings_clamp(DynamicsSettings& detector, const DynamicsValues& values) noexcept;
// The range, hold and program-release extensions.
void dynamics_settings_limits(DynamicsSettings& detector, float range_db, float hold_ms,
                              float program_release) noexcept;
// One sample of the gain computer with a level x >= 0; returns the new `gain_db`.
float detector_gain_step(DynamicsSettings& detector, float level) noexcept;
// The same step from the level's detector_level_db.
float detector_gain_step_db(DynamicsSettings& detector, float level_db) noexcept;

// The compressor's sidechain: a low cut and a high cut, then a peak level
// blended toward an RMS level.
struct SidechainDetector {
    double mean_square_left = 0.0;
    double mean_square_right = 0.0;
    ParameterRamps filters;
    double sample_rate = 48000.0;
    ParameterRamp averaging;  // the mean-square coefficient, 12 ms
    ParameterRamp blend;      // 0 peak .. 1 RMS, 12 ms

    explicit SidechainDetector(double rate) noexcept;

    struct Levels {
        double left = 0.0;
        double right = 0.0;
        StereoFrame listen;  // the filtered sidechain
    };
    // One frame; non-finite inputs count as 0.
    Levels process(float left, float right) noexcept;
    void reset() noexcept;
};

// The sidechain and extension settings of a core, compared as a whole.
struct SidechainValues {
    float low_cut_hz = 0.0f;
    float high_cut_hz = 0.0f;
    float detector_ms = 12.0f;
    float rms_blend = 0.0f;
    float range_db = 0.0f;
    float hold_ms = 0.0f;
    float program_release = 0.0f;
    float stereo_link = 1.0f;
    std::uint8_t listen = 0;
    friend bool operator==(const SidechainValues&, const SidechainValues&) = default;
};

struct CompressorGains {
    StereoFrame listen;  // the filtered sidechain pair
    float left = 1.0f;
    float right = 1.0f;
    float listen_amount = 0.0f;
};

// A stereo compressor without its audio path: three detectors (linked, left,
// right) blended by the stereo link.
struct CompressorCore {
    SidechainDetector sidechain;
    std::array<DynamicsSettings, 3> detectors;  // linked, left, right
    ParameterRamp link;                         // 16 ms
    ParameterRamp listen;                       // 8 ms
    // Holds listen 2 until the first settings, so that they always differ.
    SidechainValues applied{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2};
    bool started = false;

    CompressorCore(const DynamicsValues& values, float rate) noexcept;
};

// The rate a compressor runs at: 8000..=384000, 48000 when not finite.
float compressor_rate(float rate) noexcept;

CompressorCore compressor_core_new(const DynamicsValues& values, float rate) noexcept;
void compressor_core_set_dynamics(CompressorCore& core, const DynamicsValues& values) noexcept;
void compressor_core_set_sidechain(CompressorCore& core, const SidechainValues& values) noexcept;
CompressorGains compressor_core_process(CompressorCore& core, float left, float right) noexcept;
// The frames of a run (binary32 values widened), as many gains as frames: the frame step's bits and
// state, each stage over the run before the next (the level logarithms and
// the gains' powers as arrays).
void compressor_core_process_run(CompressorCore& core, std::span<const WideFrame> in,
                                 std::span<CompressorGains> out) noexcept;
void compressor_core_reset(CompressorCore& core) noexcept;
// No signal memory can reach the output: the listen path is off, or the
// sidechain filters hold nothing.
bool compressor_core_at_rest(const CompressorCore& core) noexcept;

// A step changes nothing but the core's mean squares and detectors: the
// sidechain filters off, its ramps on their targets, the link whole and the
// listen path off (the run form's steady path).
bool compressor_core_steady(const CompressorCore& core) noexcept;
// Gains in dB to linear in place, each powf(10, db / 20)'s bits (at most 256 values).
void compressor_db_gains(std::span<float> db) noexcept;
// compressor_core_process_run on a steady core (compressor_core_steady): the
// gain of each frame alone, the same for both channels; the listen pair is
// the input with non-finite samples as 0, and the listen amount 0.
void compressor_core_steady_run(CompressorCore& core, std::span<const WideFrame> in, std::span<float> gains) noexcept;

}  // namespace orrin::fx
