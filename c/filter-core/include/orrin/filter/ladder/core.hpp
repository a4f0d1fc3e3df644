// Four-stage saturating ladder: a zero-delay-feedback cascade of trapezoidal
// one-poles with global negative feedback, optional tanh in every stage and at
// the input. The loop is solved per sample: in closed form when saturation is
// exactly 0, otherwise by Newton's method with a halving line search. Two
// numerics: the legacy path (binary32 responses, absolute tolerance) and the
// binary64 path (binary64 responses, accurate residuals, relative tolerance);
// both keep the internal state in binary64.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "orrin/base/bit_cast.hpp"

namespace orrin::filter {

// One sample of responses. Row 0 low pass LP1..LP4, row 1 high pass HP1..HP4,
// row 2 band pass BP12, BP24 (the last two entries of row 2 stay 0).
struct LadderResponse {
    std::array<std::array<float, 4>, 3> rows{};
};

struct LadderResponse64 {
    std::array<std::array<double, 4>, 3> rows{};
};

inline constexpr std::size_t kLadderLowPassRow = 0;
inline constexpr std::size_t kLadderHighPassRow = 1;
inline constexpr std::size_t kLadderBandPassRow = 2;
// The Newton solve stops after this many iterations.
inline constexpr std::uint8_t kLadderMaximumIterations = 16;
// At most this many designs share one call of LadderDesign::process_each.
inline constexpr std::size_t kLadderLanes = 8;

// Parameters in the precision of the last set call.
struct LadderParameters {
    double cutoff_hz = 1200.0;
    double resonance = 0.0;
    double drive_db = 0.0;
    double saturation = 1.0;
    double compensation = 0.0;
    friend bool operator==(const LadderParameters&, const LadderParameters&) = default;
};

// What LadderDesign::process_run calls around each sample of a run.
struct LadderRunCalls {
    void* context = nullptr;
    // Before sample `sample`: may set the designs' parameters; writes inputs[i]
    // for designs[i].
    void (*tune)(void* context, std::size_t sample, std::span<float> inputs) noexcept = nullptr;
    // After it: reads responses[i] of designs[i].
    void (*take)(void* context, std::size_t sample, std::span<const LadderResponse> responses) noexcept = nullptr;
};

// The calls of a run that go to tune(sample, inputs) and take(sample,
// responses).
template <class Tune, class Take>
struct LadderRunOf {
    Tune& tune;
    Take& take;
    LadderRunCalls calls() noexcept {
        return {this,
                [](void* c, std::size_t sample, std::span<float> inputs) noexcept {
                    static_cast<LadderRunOf*>(c)->tune(sample, inputs);
                },
                [](void* c, std::size_t sample, std::span<const LadderResponse> responses) noexcept {
                    static_cast<LadderRunOf*>(c)->take(sample, responses);
                }};
    }
};

namespace detail {

// The stage nonlinearity at the last Newton solution y1 .. y4 (valid once set):
// tanh, and for binary64 solves exp(-2|y|) and the expm1 term of the pairs
// (y1, y2), (y2, y3), (y3, y4). The next solve reuses them when it starts at
// the same bits.
struct LadderMemo {
    std::array<double, 4> y{};
    std::array<double, 4> tanh{};
    std::array<double, 4> exp{};
    std::array<double, 3> gap{};
    bool binary64 = false;
    bool valid = false;
};

struct LadderLoop;
struct LadderSolution;
struct LadderAccess;

}  // namespace detail

class LadderDesign {
public:
    // Rate: non-finite means 48000 Hz, otherwise clamped to 8000..=1536000 Hz.
    // Defaults: cutoff 1200 Hz, resonance 0.2, drive 0 dB, saturation 1,
    // compensation 0, held in binary32.
    explicit LadderDesign(float sample_rate) noexcept;

    // Clamp (cutoff 20 Hz..0.45 x rate, resonance 0..1.25, drive -24..36 dB,
    // saturation and compensation 0..1), store in this call's precision and
    // recompute only what changed.
    // Inline: a voice calls it every sample, mostly with the arguments of the
    // call before, which clamp to the parameters held and change nothing.
    void set(float cutoff_hz, float resonance, float drive_db, float saturation, float compensation) noexcept {
        const std::array<std::uint32_t, 5> arguments{
            orrin::bit_cast<std::uint32_t>(cutoff_hz), orrin::bit_cast<std::uint32_t>(resonance),
            orrin::bit_cast<std::uint32_t>(drive_db), orrin::bit_cast<std::uint32_t>(saturation),
            orrin::bit_cast<std::uint32_t>(compensation)};
        if (arguments_held_ && arguments == arguments_) return;
        set_changed(arguments, cutoff_hz, resonance, drive_db, saturation, compensation);
    }
    void set_binary64(double cutoff_hz, double resonance, double drive_db, double saturation,
                      double compensation) noexcept;

    LadderResponse process(float input) noexcept;
    // One sample of each of at most kLadderLanes designs (as many inputs and
    // responses): each response has the bits designs[i]->process(inputs[i])
    // gives, and each design is left as that call leaves it.
    static void process_each(std::span<LadderDesign* const> designs, std::span<const float> inputs,
                             std::span<LadderResponse> responses) noexcept;
    LadderResponse64 process_binary64(double input) noexcept;
    // `samples` samples of each of at most kLadderLanes distinct designs, each
    // response and design as process_each sample by sample leaves them, with
    // calls.tune before and calls.take after each sample. In between, the
    // designs' stages may be held in the kernels' lanes: tune and take touch
    // nothing of the designs but set.
    static void process_run(std::span<LadderDesign* const> designs, std::size_t samples,
                            const LadderRunCalls& calls) noexcept;
    template <class Tune, class Take>
    static void process_run(std::span<LadderDesign* const> designs, std::size_t samples, Tune& tune,
                            Take& take) noexcept {
        process_run(designs, samples, LadderRunOf<Tune, Take>{tune, take}.calls());
    }

    double sample_rate() const noexcept { return sample_rate_; }
    // Widened from binary32 unless parameters_are_binary64().
    const LadderParameters& parameters() const noexcept { return parameters_; }
    bool parameters_are_binary64() const noexcept { return binary64_; }
    double g() const noexcept { return g_; }
    double k() const noexcept { return k_; }
    double input_gain() const noexcept { return input_gain_; }
    const std::array<double, 4>& states() const noexcept { return s_; }
    // Integrator memories and outputs back to 0 (voice reset); the design stays.
    void clear() noexcept {
        s_ = {};
        y_ = {};
    }
    const std::array<double, 4>& outputs() const noexcept { return y_; }
    double residual() const noexcept { return residual_; }
    std::uint64_t unconverged_count() const noexcept { return unconverged_; }
    std::uint64_t guard_count() const noexcept { return guards_; }
    std::uint8_t iterations() const noexcept { return iterations_; }

private:
    friend struct detail::LadderAccess;

    void update(const LadderParameters& clamped, bool binary64) noexcept;
    void set_changed(const std::array<std::uint32_t, 5>& arguments, float cutoff_hz, float resonance, float drive_db,
                     float saturation, float compensation) noexcept;
    // One solve and state update; the response rows in binary64.
    std::array<std::array<double, 4>, 3> advance(double input, bool binary64_numerics) noexcept;
    // The half of advance after the solve (x the loop input): the counters,
    // outputs and stages from the solution.
    std::array<std::array<double, 4>, 3> conclude(double x, const detail::LadderSolution& solution,
                                                  bool binary64_numerics) noexcept;

    bool binary64_ = false;
    LadderParameters parameters_{};
    double sample_rate_ = 48000.0;
    double g_ = 0.0;
    double k_ = 0.0;
    double input_gain_ = 1.0;
    std::array<double, 4> s_{};
    std::array<double, 4> y_{};
    double residual_ = 0.0;
    std::uint64_t unconverged_ = 0;
    std::uint64_t guards_ = 0;
    std::uint8_t iterations_ = 0;
    detail::LadderMemo memo_{};
    // The bits of the last set call's arguments, while the parameters are
    // theirs (not since a set_binary64).
    std::array<std::uint32_t, 5> arguments_{};
    bool arguments_held_ = false;
};

}  // namespace orrin::filter
