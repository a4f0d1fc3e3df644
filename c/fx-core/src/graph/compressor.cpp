/*
 * Runs two stereo dynamics effects: a compressor with sidechain, listen and dry/wet mix, and a bus
 * stage that ends in a peak limiter. Both take flat lists of control values, narrow them to float
 * and redo settings only when something changed. The compressor leaves gain computation to its
 * core and applies the gains here. The bus stage measures the louder channel, applies one gain to
 * both and passes the result through PeakGuard, which keeps its own gain, hold and program state
 * between frames.
 */
#include "orrin/fx/graph/compressor.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/fx/graph/processor.hpp"

namespace orrin::fx {
namespace {

static_assert(std::is_same_v<InlineControlValues, NodeValues>);

constexpr float kDefaultCeilingDb = -0.445528f;

float finite_or(float value, float fallback) noexcept { return std::isfinite(value) ? value : fallback; }

// A non-finite rate becomes 48000 before the clamp, since std::clamp would let a NaN through into
// the coefficients.
float guard_rate(float rate) noexcept { return std::isfinite(rate) ? std::clamp(rate, 1000.0f, 768000.0f) : 48000.0f; }

DynamicsValues dynamics_values(std::span<const float> v) noexcept { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }

// The flat layout is fixed: 0 to 5 are dynamics, 6 is the mix, 7 to 14 are sidechain values and 15
// is a switch read as on from 0.5. compressor_update compares the same index ranges, so the two
// must change together.
SidechainValues sidechain_values(std::span<const float, 16> v) noexcept {
    return {v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], static_cast<std::uint8_t>(v[15] >= 0.5f ? 1 : 0)};
}

std::array<float, 16> binary32(std::span<const double> values) noexcept {
    check(values.size() >= 16, "compressor descriptor shape");
    std::array<float, 16> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(values[i]);
    return out;
}

// At m = 1 the wet value is returned untouched, which avoids rounding and keeps a non-finite dry
// sample from turning 0 * x into NaN.
float mixed(float x, float y, float m) noexcept { return m == 1.0f ? y : x * (1.0f - m) + y * m; }

}  // namespace

CompressorState compressor_new(std::span<const double> values, float rate) noexcept {
    const std::array<float, 16> v = binary32(values);
    CompressorState state{v, compressor_core_new(dynamics_values(v), compressor_rate(rate)), v[6]};
    compressor_core_set_sidechain(state.core, sidechain_values(v));
    return state;
}

void compressor_update(CompressorState& state, std::span<const double> values) noexcept {
    const std::array<float, 16> v = binary32(values);
    // Each group reaches the core only when one of its own values moved. The mix at index 6
    // belongs to neither comparison, so turning it alone leaves the core's settings alone.
    if (!std::equal(v.begin(), v.begin() + 6, state.values.begin())) {
        compressor_core_set_dynamics(state.core, dynamics_values(v));
    }
    if (!std::equal(v.begin() + 7, v.end(), state.values.begin() + 7)) {
        compressor_core_set_sidechain(state.core, sidechain_values(v));
    }
    state.values = v;
    state.mix = v[6];
}

namespace {

// Mixes the compressed signal first, then fades from that result towards the listen signal. The
// exact 0 and 1 cases return the plain operands, so a mix of 0 leaves the dry samples bit for bit.
StereoFrame compressor_output(float mix, float left, float right, const CompressorGains& g) noexcept {
    StereoFrame out{left, right};
    if (mix != 0.0f) out = {mixed(left, g.left * left, mix), mixed(right, g.right * right, mix)};
    const float l = g.listen_amount;
    if (l == 0.0f) return out;
    if (l == 1.0f) return g.listen;
    return {out.left + (g.listen.left - out.left) * l, out.right + (g.listen.right - out.right) * l};
}

}  // namespace

StereoFrame compressor_process(CompressorState& state, float left, float right) noexcept {
    return compressor_output(state.mix, left, right, compressor_core_process(state.core, left, right));
}

// Gives the frames to the core in blocks of up to 256, which lets the gains live on the stack. A
// run of 600 goes as 256, 256 and 88. The output span must hold at least as many frames as the
// input.
void compressor_process_run(CompressorState& state, std::span<const WideFrame> in,
                            std::span<StereoFrame> out) noexcept {
    std::array<CompressorGains, 256> gains;
    for (std::size_t start = 0; start < in.size(); start += gains.size()) {
        const std::size_t n = std::min(gains.size(), in.size() - start);
        // Asked afresh for each block, so a run can start on the general path and move to the
        // cheaper single-gain path once the core is steady.
        if (compressor_core_steady(state.core)) {
            // compressor_output at a listen amount of 0 with one gain for both channels.
            std::array<float, 256> gain;
            compressor_core_steady_run(state.core, in.subspan(start, n), std::span(gain.data(), n));
            const float mix = state.mix;
            for (std::size_t t = 0; t < n; ++t) {
                const auto l = static_cast<float>(in[start + t].left);
                const auto r = static_cast<float>(in[start + t].right);
                const float g = gain[t];
                out[start + t] =
                    mix != 0.0f ? StereoFrame{mixed(l, g * l, mix), mixed(r, g * r, mix)} : StereoFrame{l, r};
            }
            continue;
        }
        compressor_core_process_run(state.core, in.subspan(start, n), std::span(gains.data(), n));
        for (std::size_t t = 0; t < n; ++t) {
            const WideFrame& x = in[start + t];
            out[start + t] =
                compressor_output(state.mix, static_cast<float>(x.left), static_cast<float>(x.right), gains[t]);
        }
    }
}

void compressor_reset(CompressorState& state) noexcept { compressor_core_reset(state.core); }

bool compressor_at_rest(const CompressorState& state) noexcept { return compressor_core_at_rest(state.core); }

// Replaces each non-finite setting by its default before clamping, then derives the per-sample
// coefficients. Gain, hold counter and program state keep the initial values of PeakGuard.
PeakGuard peak_guard_new(const PeakGuardSettings& settings, float rate) noexcept {
    const float ceiling_db = std::clamp(finite_or(settings.ceiling_db, kDefaultCeilingDb), -18.0f, 0.0f);
    const float release = std::clamp(finite_or(settings.release_ms, 60.0f), 5.0f, 1000.0f);
    const float hold = std::clamp(finite_or(settings.hold_ms, 0.0f), 0.0f, 100.0f);
    const float adaptive = std::clamp(finite_or(settings.adaptive_percent, 0.0f), 0.0f, 100.0f);
    PeakGuard g;
    g.sample_rate = guard_rate(rate);
    // The default ceiling maps to exactly 0.95, the fallback envelope_follower_coefficients also
    // uses, rather than to whatever powf rounds to.
    const float linear = ceiling_db == kDefaultCeilingDb ? 0.95f : math::powf(10.0f, ceiling_db / 20.0f);
    g.ceiling = std::clamp(linear, 0.01f, 1.0f);
    const float samples = std::clamp(release, 1.0f, 5000.0f) * g.sample_rate / 1000.0f;
    // One-pole step for a time constant in samples: 60 ms at 48000 Hz is 2880 samples, giving
    // about 0.000347 per sample. The slow release uses six times that length.
    g.release_coefficient = 1.0f - math::expf(-1.0f / samples);
    g.slow_release_coefficient = 1.0f - math::expf(-1.0f / (6.0f * samples));
    g.hold_samples = static_cast<std::uint32_t>(std::round(hold * g.sample_rate / 1000.0f));
    g.adaptive = 0.01f * adaptive;
    // The program state follows with a time constant of 0.12 seconds, independent of the release
    // setting.
    g.program_coefficient = 1.0f - math::expf(-1.0f / (0.12f * g.sample_rate));
    return g;
}

// Changes only the ceiling and the two release steps, so hold, adaptive amount and running gain
// carry on without a jump. Here t is milliseconds times rate, so the 1000 moves into the
// numerator: 60 ms at 48000 Hz again gives -1/2880.
void envelope_follower_coefficients(PeakGuard& guard, float ceiling, float release_ms) noexcept {
    guard.ceiling = std::clamp(finite_or(ceiling, 0.95f), 0.01f, 1.0f);
    const float t = std::clamp(finite_or(release_ms, 60.0f), 1.0f, 5000.0f) * guard.sample_rate;
    guard.release_coefficient = 1.0f - math::expf(-1000.0f / t);
    guard.slow_release_coefficient = 1.0f - math::expf(-1000.0f / (6.0f * t));
}

StereoFrame peak_guard_process(PeakGuard& g, float left, float right) noexcept {
    const float l = std::isfinite(left) ? left : 0.0f;
    const float r = std::isfinite(right) ? right : 0.0f;
    const float peak = std::max(std::fabs(l), std::fabs(r));
    // The gain that brings the peak to the ceiling, or 1 when it is already below. With a ceiling
    // of 0.5, a peak of 1 gives 0.5. The ceiling is at least 0.01, so the division is defined.
    const float e = g.ceiling / std::max(g.ceiling, peak);
    // The program state moves towards 1 under sustained limiting. Its target is full at e = 0.5 or
    // lower, a reduction of about 6 dB.
    if (g.adaptive > 0.0f)
        g.program_state += (std::min(2.0f * (1.0f - e), 1.0f) - g.program_state) * g.program_coefficient;
    // Attack is immediate, with no smoothing. An equal e also restarts the hold, so a steady peak
    // keeps the gain down.
    if (e < 1.0f && e <= g.gain) {
        g.hold_counter = g.hold_samples;
        g.gain = e;
    } else if (g.hold_counter > 0) {
        --g.hold_counter;
    } else {
        // Moves from the fast to the slow release as adaptive times program state goes from 0 to
        // 1, so long limiting recovers more slowly than a single peak.
        const float rate =
            g.release_coefficient + (g.slow_release_coefficient - g.release_coefficient) * g.adaptive * g.program_state;
        // Release heads for 1 but may not pass e, or the current peak would exceed the ceiling.
        g.gain = std::min(e, g.gain + (1.0f - g.gain) * rate);
    }
    // The exponential release only creeps towards 1, so the last step is made at once and the
    // guard then passes samples at unit gain.
    if (e == 1.0f && g.gain > 0.999999f) g.gain = 1.0f;
    // The product can round just above the ceiling, and the clamp makes the limit exact.
    return {std::clamp(l * g.gain, -g.ceiling, g.ceiling), std::clamp(r * g.gain, -g.ceiling, g.ceiling)};
}

BusDynamicsSettings bus_dynamics_settings(std::span<const float, 9> v) noexcept {
    return {v[0] >= 0.5f, {v[1], v[2], v[3], v[4], v[5], v[6]}, v[7], v[8]};
}

BusDynamicsState bus_dynamics_new(const BusDynamicsSettings& settings, float rate) noexcept {
    BusDynamicsState state;
    state.sample_rate = guard_rate(rate);
    state.guard = peak_guard_new({}, state.sample_rate);
    // The guard is built from default settings first, which fixes hold and adaptive amount. This
    // call then puts the bus's own ceiling and release over them.
    envelope_follower_coefficients(state.guard, settings.ceiling, settings.peak_release_ms);
    state.enabled = settings.enabled;
    if (settings.enabled) state.detector = dynamics_settings_apply(settings.dynamics, state.sample_rate);
    return state;
}

// While the stage stays enabled its detector is adjusted in place. Switching it on replaces the
// detector whole, so no gain or hold from an earlier enabled period returns.
void bus_dynamics_update(BusDynamicsState& state, const BusDynamicsSettings& settings) noexcept {
    if (settings.enabled && state.enabled) {
        dynamic_eq_settings_clamp(state.detector, settings.dynamics);
    } else if (settings.enabled) {
        state.detector = dynamics_settings_apply(settings.dynamics, state.sample_rate);
    }
    state.enabled = settings.enabled;
    envelope_follower_coefficients(state.guard, settings.ceiling, settings.peak_release_ms);
}

StereoFrame bus_dynamics_process(BusDynamicsState& state, float left, float right) noexcept {
    if (state.enabled) {
        // Cleaned before the detector sees them, because a NaN level could stay in its running
        // state long after the sample has passed.
        left = std::isfinite(left) ? left : 0.0f;
        right = std::isfinite(right) ? right : 0.0f;
        const float g = detector_gain_step(state.detector, std::max(std::fabs(left), std::fabs(right)));
        const float gain = math::powf(10.0f, g / 20.0f) * state.detector.makeup_gain;
        left *= gain;
        right *= gain;
    }
    // Runs with the dynamics switched off as well, so the ceiling holds in both cases.
    return peak_guard_process(state.guard, left, right);
}

// Clears running state and keeps all coefficients. A disabled detector is left as it is, since
// enabling it replaces it.
void bus_dynamics_reset(BusDynamicsState& state) noexcept {
    state.guard.gain = 1.0f;
    state.guard.program_state = 0.0f;
    state.guard.hold_counter = 0;
    if (state.enabled) {
        state.detector.gain_db = 0.0f;
        state.detector.program_state = 0.0f;
        state.detector.hold_counter = 0;
    }
}

CompressorProcessor CompressorProcessor::build(const NodeBuild& node) {
    check(std::holds_alternative<StateShape>(node.shape), kPlannedLayoutMessage);
    return {std::make_unique<CompressorState>(compressor_new(node.values, node.sample_rate))};
}

bool CompressorProcessor::matches(const EffectKind&, const StorageShape& shape) const noexcept {
    return std::holds_alternative<StateShape>(shape);
}

namespace {

std::array<float, 9> bus_values(std::span<const double> values) noexcept {
    check(values.size() >= 9, "bus dynamics descriptor shape");
    std::array<float, 9> v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(values[i]);
    return v;
}

}  // namespace

BusDynamicsProcessor BusDynamicsProcessor::build(const NodeBuild& node) {
    check(std::holds_alternative<StateShape>(node.shape), kPlannedLayoutMessage);
    const std::array<float, 9> v = bus_values(node.values);
    auto state = std::make_unique<BusDynamicsState>(bus_dynamics_new(bus_dynamics_settings(v), node.sample_rate));
    // Without this the first refresh would compare against values that were never applied.
    state->applied = v;
    return {std::move(state)};
}

void BusDynamicsProcessor::refresh(const InlineControlValues& values) noexcept {
    const std::array<float, 9> v = bus_values(values);
    // Exact comparison after narrowing, so an idle control costs nine conversions and no
    // coefficient work.
    if (v == state->applied) return;
    bus_dynamics_update(*state, bus_dynamics_settings(v));
    state->applied = v;
}

bool BusDynamicsProcessor::matches(const EffectKind&, const StorageShape& shape) const noexcept {
    return std::holds_alternative<StateShape>(shape);
}

}  // namespace orrin::fx
