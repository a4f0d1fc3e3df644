// The rotary speaker: each channel split into a drum and a horn band, each
// band read from its history at the distance to the mic of the rotor's mouth
// when the sound left it (Doppler), weighted by distance and directivity, then
// a cabinet low-pass. The rotors glide between slow, fast and stopped.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "orrin/filter/svf/design.hpp"
#include "orrin/fx/graph/studio.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx {

// A fourth-order Linkwitz-Riley split: two equal Butterworth sections in series.
struct Lr4Split {
    std::array<filter::SvfDesign64, 2> sections{};

    static Lr4Split create(float rate) noexcept;
    void tune(double crossover_hz) noexcept;
    // (low, high); the two add up to the first section's all-pass of x.
    std::pair<double, double> split(double x) noexcept;
    void clear() noexcept;
    bool silent() const noexcept;
};

struct RotaryChannel {
    HistoryBuffer low;
    HistoryBuffer high;
    Lr4Split split;
    float cabinet = 0.0f;
};

struct Rotor {
    HistoryBuffer cosine;
    HistoryBuffer sine;
    double phase = 0.0;  // turns
    double speed = 0.0;  // Hz
    double target_speed = 0.0;
    double acceleration = 0.0;
    double deceleration = 0.0;
    double radius = 0.0;
    double floor = 0.0;
    double direction = 0.0;
    double phase_offset = 0.0;

    // One sample: speed, phase, and the angle at the phase before it into the histories.
    void step(double rate) noexcept;
    // step's parts: speed and phase, returning the angle; the angle's sine and cosine into the histories.
    double advance(double rate) noexcept;
    // advance's phase part: the phase steps by `step` turns, returning the angle at the phase before.
    double turn(double step) noexcept;
    void store(double sine_value, double cosine_value) noexcept;
};

struct MicDirection {
    double x = 1.0;
    double y = 0.0;
};

struct RotorPath {
    double delay = 0.0;  // samples
    double gain = 1.0;   // directivity
};

// The rotor mouth's path to a mic at distance `distance` m: three fixed-point
// passes over the rotor's angle history for the time the sound left it.
RotorPath rotor_path(const Rotor& rotor, MicDirection mic, double distance, double samples_per_metre) noexcept;

struct RotarySpeaker {
    static constexpr std::size_t kControls = 18;

    std::array<RotaryChannel, 2> channels;  // left, right
    Rotor drum;
    Rotor horn;
    std::array<MicDirection, 2> mics{};
    std::array<double, kControls> copies{};
    float sample_rate = 0.0f;
    float wet_trim = 1.0f;
    float high_cut = 1.0f;

    // Allocates its eight lines of `capacity` samples.
    RotarySpeaker(float rate, std::uint64_t capacity, std::span<const double> values);
};

void rotary_speaker_update(RotarySpeaker& s, std::span<const double> values) noexcept;
StereoFrame rotary_speaker_process(RotarySpeaker& s, StereoFrame in) noexcept;
// A run with the controls held: the frame step's bits and state.
void rotary_speaker_process_run(RotarySpeaker& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept;
void rotary_speaker_reset(RotarySpeaker& s) noexcept;
bool rotary_speaker_at_rest(const RotarySpeaker& s) noexcept;

namespace detail {

template <StudioKind K>
struct StudioOps;

template <>
struct StudioOps<StudioKind::RotarySpeaker> {
    using State = RotarySpeaker;

    static State* construct(const StorageShape& shape, std::span<const double> values);
    static void update(State& state, std::span<const double> values) noexcept { rotary_speaker_update(state, values); }
    static StereoFrame process(State& state, StereoFrame in, double) noexcept {
        return rotary_speaker_process(state, in);
    }
    static void process_held(State& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
        rotary_speaker_process_run(state, in, out);
    }
    static void reset(State& state) noexcept { rotary_speaker_reset(state); }
    static bool at_rest(const State& state, std::span<const ControlSlot>) noexcept {
        return rotary_speaker_at_rest(state);
    }
    static bool matches(const State& state, const StorageShape& shape) noexcept;
    static dsp::StorageSize allocation(const State& state) noexcept;
};

}  // namespace detail
}  // namespace orrin::fx
