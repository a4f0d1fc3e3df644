// The equalizer's stereo second-order section: the five classic audio
// equalizer biquads (peak, shelves, low and high pass) in binary64, with the
// section's parameter clamps and its at-rest test.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace orrin::filter {

enum class EqualizerMode : std::uint8_t {
    Peak = 0,
    LowShelf = 1,
    HighShelf = 2,
    Lowpass = 3,
    Highpass = 4,
};

// The effect document's names: "peak", "low_shelf", "high_shelf", "lowpass", "highpass".
std::string_view equalizer_mode_name(EqualizerMode mode) noexcept;
std::optional<EqualizerMode> equalizer_mode_from_name(std::string_view name) noexcept;

// Normalised so that a0 = 1.
struct BiquadCoefficients {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    friend bool operator==(const BiquadCoefficients&, const BiquadCoefficients&) = default;
};

// Unusable inputs (a non-finite rate, frequency or Q, or a non-finite gain in a
// gain mode) give the identity section. The gain is ignored by the pass modes.
BiquadCoefficients design_biquad(EqualizerMode mode, double frequency_hz, double gain_db, double sample_rate,
                                 double q) noexcept;

struct BiquadParameters {
    double frequency_hz = 1000.0;
    double gain_db = 0.0;
    double q = 0.707;
    EqualizerMode mode = EqualizerMode::Peak;
};

class BiquadSection {
public:
    // Rate: a finite rate is clamped to 8000..=384000 Hz, otherwise 48000 Hz.
    BiquadSection(const BiquadParameters& parameters, float sample_rate) noexcept;

    // Designs anew unless the clamped parameters and the mode are unchanged.
    void set(const BiquadParameters& parameters) noexcept;

    // One stereo frame, in place; each channel runs
    // y = b2 x2 + (b1 x1 + b0 x) - a1 y1 - a2 y2, with |y| below 1e-30 stored as 0.
    void process(double& left, double& right) noexcept {
        left = step(0, left);
        right = step(4, right);
    }

    // process over a run of frames (anything with double members left and
    // right), both channels in two vector lanes with the same operations and
    // the state in registers; emit(t, left, right) takes each output frame.
    template <class Frame, class Emit>
    void process_run(const Frame* in, std::size_t frames, Emit&& emit) noexcept {
        using Pair = double __attribute__((vector_size(16)));
        using PairBits = std::int64_t __attribute__((vector_size(16)));
        const BiquadCoefficients& c = coefficients_;
        const Pair b0{c.b0, c.b0}, b1{c.b1, c.b1}, b2{c.b2, c.b2}, a1{c.a1, c.a1}, a2{c.a2, c.a2};
        std::array<double, 8>& s = state_;
        Pair x1{s[0], s[4]}, x2{s[1], s[5]}, y1{s[2], s[6]}, y2{s[3], s[7]};
        const PairBits sign_off{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()};
        const Pair flush{1e-30, 1e-30};
        const Pair zero{0.0, 0.0};
        for (std::size_t t = 0; t < frames; ++t) {
            const Pair x{in[t].left, in[t].right};
            Pair y = b2 * x2 + (b1 * x1 + b0 * x) - a1 * y1 - a2 * y2;
            // std::fabs as the sign bit cleared: one operation on the recursion's path.
            const auto magnitude = reinterpret_cast<Pair>(reinterpret_cast<PairBits>(y) & sign_off);
            y = magnitude < flush ? zero : y;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            emit(t, y[0], y[1]);
        }
        s = {x1[0], x2[0], y1[0], y2[0], x1[1], x2[1], y1[1], y2[1]};
    }

    void reset() noexcept { state_ = {}; }
    // True when every stored input and output of both channels is exactly 0.
    bool is_at_rest() const noexcept;

    double sample_rate() const noexcept { return sample_rate_; }
    double frequency_hz() const noexcept { return frequency_; }
    double gain_db() const noexcept { return gain_; }
    double q() const noexcept { return q_; }
    EqualizerMode mode() const noexcept { return mode_; }
    const BiquadCoefficients& coefficients() const noexcept { return coefficients_; }
    // Left x1, x2, y1, y2, then right x1, x2, y1, y2.
    const std::array<double, 8>& state() const noexcept { return state_; }
    std::array<double, 8>& state() noexcept { return state_; }

private:
    double step(std::size_t base, double x) noexcept {
        double& x1 = state_[base];
        double& x2 = state_[base + 1];
        double& y1 = state_[base + 2];
        double& y2 = state_[base + 3];
        const BiquadCoefficients& c = coefficients_;
        double y = c.b2 * x2 + (c.b1 * x1 + c.b0 * x) - c.a1 * y1 - c.a2 * y2;
        // Without this flush the recursion rounds itself into a subnormal limit
        // cycle after any signal: the section would never come to rest and
        // would keep computing on subnormals.
        y = std::fabs(y) < 1e-30 ? 0.0 : y;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    std::array<double, 8> state_{};
    double sample_rate_ = 48000.0;
    BiquadCoefficients coefficients_{};
    double frequency_ = 1000.0;
    double gain_ = 0.0;
    double q_ = 0.707;
    EqualizerMode mode_ = EqualizerMode::Peak;
};

}  // namespace orrin::filter
