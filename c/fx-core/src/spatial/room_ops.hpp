// The room reverberator shared by `room_reverb` and `acoustic_room`: predelay,
// four early taps and a three-stage all-pass diffuser per channel, and eight
// late lines mixed through a Walsh-Hadamard feedback matrix whose line gains
// give the chosen decay time. The acoustic room switches on an extension:
// crossfaded predelay and size, three-band loop decay, cross reflections,
// separate early and late widths, modulation of the output taps only, ducking.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "orrin/fx/graph/studio.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx {

struct AcousticBand {
    float low_state = 0.0f;
    float high_state = 0.0f;
    float low_gain = 0.0f;
    float mid_gain = 0.0f;
    float high_gain = 0.0f;
};

struct AcousticExtension {
    DelayCrossfade predelay_crossfade;  // samples
    DelayCrossfade size_crossfade;      // room size
    std::array<AcousticBand, 8> bands{};
    double duck_db_cache = 0.0;
    double duck_release_cache = 0.0;
    double low_decay_ratio = 1.0;
    double low_crossover_hz = 0.0;
    double sample_rate = 0.0;
    float low_band_coefficient = 0.0f;
    float high_band_coefficient = 0.0f;
    float early_width = 1.0f;
    float duck_envelope = 0.0f;
    float attack_coefficient = 0.0f;
    float release_coefficient = 0.0f;
    float duck_amount = 0.0f;
};

struct RoomState {
    std::optional<AcousticExtension> acoustic;  // absent for `room_reverb`
    std::array<HistoryBuffer, 2> predelay_lines;
    std::array<HistoryBuffer, 2> early_lines;
    std::array<HistoryBuffer, 6> diffuser_lines;  // left stages 0..2, right stages 0..2
    std::array<HistoryBuffer, 8> late_lines;
    double sample_rate = 0.0;
    std::array<double, 6> diffuser_delays{};  // samples
    std::array<double, 8> late_lengths{};     // samples at size 1
    std::array<double, 2> lfo_phases{};
    std::array<float, 2> input_low_cut_states{};
    std::array<float, 2> output_high_cut_states{};
    std::array<float, 8> damping_states{};
    double predelay = 0.0;  // samples
    double size = 1.0;
    std::array<std::array<float, 2>, 8> line_gains{};  // (g_mid - g_high, g_high)
    std::array<double, 8> refresh_cache{};
    std::uint64_t refresh_countdown = 0;
    std::uint64_t refresh_interval = 1;
    // mix, predelay_ms, decay_seconds, room_size, diffusion, late_mix, high_decay_ratio,
    // damping_hz, low_cut_hz, high_cut_hz, width, lfo_rate_hz, mod_depth_ms
    std::array<double, 13> controls{};
    float low_cut_coefficient = 0.0f;
    float high_cut_coefficient = 0.0f;
    float damping_coefficient = 0.0f;
};

// The rate and the capacities of the 18 lines: predelay left and right, early
// left and right, the six diffusers, the eight late lines.
struct RoomStorageDescription {
    double sample_rate = 0.0;
    std::array<std::uint64_t, 18> capacities{};
    friend bool operator==(const RoomStorageDescription&, const RoomStorageDescription&) = default;
};
RoomStorageDescription room_storage_description(const RoomState& state) noexcept;

// Recomputes the coefficients and loop gains when one of their inputs moved.
void room_refresh(RoomState& state) noexcept;
StereoFrame room_process(RoomState& state, StereoFrame in) noexcept;
// Frames with held controls: the frames room_process gives, in stretches
// where the room's loop reads allow.
void room_process_held(RoomState& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept;
void room_reset(RoomState& state) noexcept;
bool room_at_rest(const RoomState& state) noexcept;

namespace detail {

template <StudioKind K>
struct StudioOps;

// The operations both room kinds share; they differ in construction and update.
struct RoomOpsBase {
    using State = RoomState;

    static StereoFrame process(State& state, StereoFrame in, double) noexcept { return room_process(state, in); }
    static void process_held(State& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
        room_process_held(state, in, out);
    }
    static void reset(State& state) noexcept { room_reset(state); }
    static bool at_rest(const State& state, std::span<const ControlSlot>) noexcept { return room_at_rest(state); }
    static dsp::StorageSize allocation(const State& state) noexcept;
};

template <>
struct StudioOps<StudioKind::Room> : RoomOpsBase {
    static State* construct(const StorageShape& shape, std::span<const double> values);
    static void update(State& state, std::span<const double> values) noexcept;
    static bool matches(const State& state, const StorageShape& shape) noexcept;
};

template <>
struct StudioOps<StudioKind::AcousticRoom> : RoomOpsBase {
    static State* construct(const StorageShape& shape, std::span<const double> values);
    // Stops naming "acoustic room" for a state without the extension.
    static void update(State& state, std::span<const double> values) noexcept;
    static bool matches(const State& state, const StorageShape& shape) noexcept;
};

}  // namespace detail
}  // namespace orrin::fx
