// The `compressor` kind (a stereo compressor with a filtered sidechain,
// parallel mix and sidechain listening) and the `linked_bus_dynamics` kind (a
// stereo-linked compressor that can be switched off, then a sample-peak guard
// with a hard ceiling), with the inline processors the runtime holds them in.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/fx/dynamics/compressor.hpp"
#include "orrin/fx/graph/storage.hpp"

namespace orrin::fx {

struct NodeBuild;
// The inline processors' control values (the runtime's NodeValues).
using InlineControlValues = std::array<double, 16>;

struct CompressorState {
    std::array<float, 16> values{};  // the last applied controls
    CompressorCore core;
    float mix = 1.0f;
};

// Builds at the rate clamped to 8000..=384000 (48000 when not finite) from the sixteen controls.
CompressorState compressor_new(std::span<const double> values, float rate) noexcept;
void compressor_update(CompressorState& state, std::span<const double> values) noexcept;
StereoFrame compressor_process(CompressorState& state, float left, float right) noexcept;
// A run with the controls held: the frame step's bits and state.
void compressor_process_run(CompressorState& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept;
void compressor_reset(CompressorState& state) noexcept;
bool compressor_at_rest(const CompressorState& state) noexcept;

struct PeakGuardSettings {
    float ceiling_db = -0.445528f;
    float release_ms = 60.0f;
    float hold_ms = 0.0f;
    float adaptive_percent = 0.0f;
};

// A sample-peak limiter with instant attack, hold and a program-dependent release.
struct PeakGuard {
    float sample_rate = 48000.0f;
    float ceiling = 0.95f;
    float release_coefficient = 0.0f;
    float slow_release_coefficient = 0.0f;  // at six times the release time
    std::uint32_t hold_samples = 0;
    float adaptive = 0.0f;
    float program_coefficient = 0.0f;
    float program_state = 0.0f;
    std::uint32_t hold_counter = 0;
    float gain = 1.0f;
};

PeakGuard peak_guard_new(const PeakGuardSettings& settings, float rate) noexcept;
// Sets the linear ceiling and the release at the guard's rate.
void envelope_follower_coefficients(PeakGuard& guard, float ceiling, float release_ms) noexcept;
StereoFrame peak_guard_process(PeakGuard& guard, float left, float right) noexcept;

struct BusDynamicsSettings {
    bool enabled = false;
    DynamicsValues dynamics;
    float ceiling = 0.95f;
    float peak_release_ms = 60.0f;
};

// The controls in slot order as binary32; `compressor_enabled` counts from 0.5.
BusDynamicsSettings bus_dynamics_settings(std::span<const float, 9> values) noexcept;

struct BusDynamicsState {
    bool enabled = false;
    DynamicsSettings detector;  // meaningful only while enabled
    PeakGuard guard;
    float sample_rate = 48000.0f;
    std::array<float, 9> applied{};  // the node's controls as last applied
};

BusDynamicsState bus_dynamics_new(const BusDynamicsSettings& settings, float rate) noexcept;
void bus_dynamics_update(BusDynamicsState& state, const BusDynamicsSettings& settings) noexcept;
StereoFrame bus_dynamics_process(BusDynamicsState& state, float left, float right) noexcept;
void bus_dynamics_reset(BusDynamicsState& state) noexcept;

struct CompressorProcessor {
    std::unique_ptr<CompressorState> state;

    static CompressorProcessor build(const NodeBuild& node);
    void refresh(const InlineControlValues& values) noexcept { compressor_update(*state, values); }
    WideFrame process(WideFrame frame, const InlineControlValues&) noexcept {
        const StereoFrame out =
            compressor_process(*state, static_cast<float>(frame.left), static_cast<float>(frame.right));
        return {out.left, out.right};
    }
    void process_run(const WideFrame* in, StereoFrame* out, std::size_t frames) noexcept {
        compressor_process_run(*state, std::span(in, frames), std::span(out, frames));
    }
    void reset() noexcept { compressor_reset(*state); }
    bool at_rest() const noexcept { return compressor_at_rest(*state); }
    bool matches(const EffectKind&, const StorageShape& shape) const noexcept;
    dsp::StorageSize allocation() const noexcept { return dsp::StorageSize::of_record(sizeof(CompressorState)); }
};

struct BusDynamicsProcessor {
    std::unique_ptr<BusDynamicsState> state;

    static BusDynamicsProcessor build(const NodeBuild& node);
    // Applies the nine controls when one of them, as binary32, changed.
    void refresh(const InlineControlValues& values) noexcept;
    WideFrame process(WideFrame frame, const InlineControlValues&) noexcept {
        const StereoFrame out =
            bus_dynamics_process(*state, static_cast<float>(frame.left), static_cast<float>(frame.right));
        return {out.left, out.right};
    }
    void reset() noexcept { bus_dynamics_reset(*state); }
    bool at_rest() const noexcept { return true; }
    bool matches(const EffectKind&, const StorageShape& shape) const noexcept;
    dsp::StorageSize allocation() const noexcept { return dsp::StorageSize::of_record(sizeof(BusDynamicsState)); }
};

}  // namespace orrin::fx
