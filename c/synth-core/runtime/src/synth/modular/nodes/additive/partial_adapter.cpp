#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "orrin/synth/modular/nodes/additive/partial_kernels.hpp"

namespace orrin::synth {

namespace {

// Inputs.
constexpr std::size_t kPhaseModulation = 3, kEnvelopeGate = 4;
// Parameters.
constexpr std::size_t kLevel = 3, kModulationIndex = 4, kStartPhase = 5, kRestartPhase = 6;
// Rows of a partial.
constexpr std::size_t kRatio = 0, kPartialLevel = 1, kPhaseOffset = 2, kEnvelopeAmount = 3;
// A partial's leading rows a frame reads besides its envelope: ratio, level,
// phase offset, envelope amount.
constexpr std::size_t kHeldRows = 4;

std::uint64_t bits(double x) noexcept { return orrin::bit_cast<std::uint64_t>(x); }

// Whether the held rows of the `n` partials keep the bits `kept` has of them.
bool rows_hold(const PartialStepCache& kept, Parameters rows, std::size_t n) noexcept {
    std::uint64_t differ = 0;
    for (std::size_t i = 0; kept.row_count == n && i < n; ++i) {
        std::array<std::uint64_t, 2> now, was;
        std::memcpy(now.data(), rows.data() + kPartialRows * i, sizeof(now));
        std::memcpy(was.data(), kept.rows.data() + kHeldRows * i, sizeof(was));
        differ |= (now[0] ^ was[0]) | (now[1] ^ was[1]);
    }
    return kept.row_count == n && differ == 0;
}

Parameters partial_rows_of(Parameters p, std::size_t n) noexcept {
    return n == 0 ? Parameters{} : p.subspan(kAdditiveFirstPartial, kPartialRows * n);
}

}  // namespace

AdditiveState AdditiveState::create(std::size_t partials, bool shared_cache, Parameters p, float rate) {
    orrin::check(p.size() >= kAdditiveFirstPartial, "additive parameter slot");
    AdditiveState s{PartialBank::create(partials, shared_cache, p.subspan(kAdditiveFirstPartial), rate), {}};
    s.steps.rows.resize(partials * kHeldRows);
    s.steps.ratios.resize(partials);
    s.steps.steps.resize(partials);
    s.steps.fades.resize(partials);
    s.steps.levels.resize(partials);
    s.steps.offsets.resize(partials);
    s.steps.factors.resize(partials);
    s.steps.sounding.resize(partials);
    s.bank.set_phases(p.subspan(kAdditiveFirstPartial), p[kStartPhase]);
    return s;
}

void additive_note_start(AdditiveState& state, Parameters p) noexcept {
    const auto rows = p.subspan(kAdditiveFirstPartial);
    state.bank.note_start(rows);
    if (p[kRestartPhase] >= 0.5f) state.bank.set_phases(rows, p[kStartPhase]);
}

void additive_reset(AdditiveState& state, Parameters p) noexcept {
    state.bank.clear_envelopes();
    state.bank.set_phases(p.subspan(kAdditiveFirstPartial), p[kStartPhase]);
}

float additive_step(AdditiveState& state, Inputs in, Parameters p, bool parameters_changed, float rate) noexcept {
    PartialBank& bank = state.bank;
    PartialStepCache& kept = state.steps;
    const double f0 = node_pitch_frequency(bank.pitch_cache, in, p);
    const double pm = double(p[kModulationIndex]) * double(in[kPhaseModulation]);
    const float gate = in[kEnvelopeGate];
    const std::size_t n = partial_count(bank, p, kAdditiveFirstPartial);
    const Parameters rows = partial_rows_of(p, n);
    // The steps and fades while f0, the rate and the ratios hold, the
    // sounding partials while those and the levels hold; every partial's
    // phase and angle in lanes of partials; each envelope's step in partial
    // order; the sounding partials' sines in one vector pass; the sum in
    // partial order.
    const bool rows_held = rows_hold(kept, rows, n);
    bool same = kept.count == n && kept.f0_bits == bits(f0) && kept.rate_bits == bits(double(rate));
    bool same_levels = true;
    if (!rows_held) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto partial_rows = rows.subspan(kPartialRows * i, kPartialRows);
            const double ratio = partial_rows[kRatio];
            const double level = partial_rows[kPartialLevel];
            same = same && bits(ratio) == bits(kept.ratios[i]);
            same_levels = same_levels && bits(level) == bits(kept.levels[i]);
            kept.ratios[i] = ratio;
            kept.levels[i] = level;
            kept.offsets[i] = partial_rows[kPhaseOffset];
            std::copy_n(partial_rows.begin(), kHeldRows, kept.rows.begin() + kHeldRows * i);
        }
        kept.row_count = n;
    }
    const PartialKernels& kernels = partial_kernels();
    if (!same) {
        kernels.steps({kept.ratios.data(), kept.steps.data(), kept.fades.data(), n, f0, double(rate)});
        kept.f0_bits = bits(f0);
        kept.rate_bits = bits(double(rate));
        kept.count = n;
    }
    if (!same || !same_levels || !kept.sounding_kept) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            kept.sounding[k] = static_cast<std::uint8_t>(i);
            k += static_cast<std::size_t>(kept.levels[i] != 0.0 && kept.fades[i] != 0.0);
        }
        kept.sounding_count = k;
        kept.sounding_kept = true;
    }
    std::array<double, kMaxPartials> angles;
    kernels.phases(
        {kept.ratios.data(), kept.offsets.data(), kept.steps.data(), bank.phases.data(), angles.data(), n, pm});
    float* factors = kept.factors.data();
    partial_envelopes(bank, rows, n, parameters_changed, gate, factors, rows_held);
    const std::size_t sounding = kept.sounding_count;
    std::array<double, kMaxPartials> sines;
    for (std::size_t k = 0; k < sounding; ++k) sines[k] = angles[kept.sounding[k]];
    dsp::transcendental_kernels().sine(sines.data(), sines.data(), sounding);
    double sum = 0.0;
    for (std::size_t k = 0; k < sounding; ++k) {
        const std::size_t i = kept.sounding[k];
        sum += double(factors[i]) * (sines[k] * kept.levels[i] * kept.fades[i]);
    }
    return static_cast<float>(double(p[kLevel]) * sum);
}

AdditiveRun::AdditiveRun(AdditiveState& state, Parameters p, float rate) noexcept
    : state_(state), p_(p), rate_(rate), n_(partial_count(state.bank, p, kAdditiveFirstPartial)), fine_(p[2] / 100.0f) {
    held_ = frame_holds() && rows_hold(state.steps, partial_rows_of(p, n_), n_);
    amounts_zero_ = amounts_zero();
}

// What a frame of additive_step would leave as it is, the pitch and the
// envelopes aside: the rows (checked apart), the steps for this partial count
// and rate, and the sounding partials.
bool AdditiveRun::frame_holds() const noexcept {
    const PartialStepCache& kept = state_.steps;
    return kept.count == n_ && kept.row_count == n_ && kept.rate_bits == bits(double(rate_)) && kept.sounding_kept;
}

void AdditiveRun::push(Inputs in, bool parameters_changed, float* out) noexcept {
    PartialBank& bank = state_.bank;
    PartialStepCache& kept = state_.steps;
    if (parameters_changed) fine_ = p_[2] / 100.0f;
    // The same pitch bits keep the steps.
    if (held_ && !parameters_changed && bits(node_pitch_frequency(bank.pitch_cache, in, p_, fine_)) == kept.f0_bits) {
        const float gate = in[kEnvelopeGate];
        if (bank.settled != n_ || !bank.factors_held || (gate >= 0.5f) != bank.settled_gate) {
            // The envelopes step, or their factors are written again: with
            // every amount 0 each factor is 1 whatever the level, so the
            // waiting samples keep theirs. Otherwise the sample is a step's.
            if (!amounts_zero_) return step(in, parameters_changed, out);
            partial_envelopes(bank, partial_rows_of(p_, n_), n_, false, gate, kept.factors.data(), true);
        }
        if (count_ == 0) level_ = double(p_[kLevel]);
        pm_[count_] = double(p_[kModulationIndex]) * double(in[kPhaseModulation]);
        out_[count_++] = out;
        if (count_ == kCapacity) finish();
        return;
    }
    step(in, parameters_changed, out);
}

void AdditiveRun::step(Inputs in, bool parameters_changed, float* out) noexcept {
    finish();
    *out = additive_step(state_, in, p_, parameters_changed, rate_);
    // The step left the rows it read as the held ones.
    held_ = frame_holds();
    amounts_zero_ = amounts_zero();
}

bool AdditiveRun::amounts_zero() const noexcept {
    for (std::size_t i = 0; i < n_; ++i) {
        if (p_[kAdditiveFirstPartial + kPartialRows * i + kEnvelopeAmount] != 0.0f) return false;
    }
    return true;
}

void AdditiveRun::finish() noexcept {
    if (count_ == 0) return;
    const PartialStepCache& kept = state_.steps;
    PartialBank& bank = state_.bank;
    const PartialKernels& kernels = partial_kernels();
    // Every partial's angles partial by partial, a chunk of samples at a
    // time: at most 16 KiB of them, which stay in the first-level cache
    // between the two passes. A chunk shorter than the run's 64 samples
    // costs each partial its set-up again for few sines.
    constexpr std::size_t kAngles = 32 * kMaxPartials;
    const std::size_t chunk = n_ == 0 ? kCapacity : std::min(kCapacity, kAngles / n_ / 8 * 8);
    std::array<double, kAngles> angles;
    std::array<double, kCapacity> sums;
    for (std::size_t from = 0; from < count_; from += chunk) {
        const std::size_t c = std::min(chunk, count_ - from);
        kernels.phase_runs({kept.ratios.data(), kept.offsets.data(), kept.steps.data(), bank.phases.data(),
                            pm_.data() + from, angles.data(), n_, c});
        kernels.sums({angles.data(), kept.sounding.data(), kept.factors.data(), kept.levels.data(), kept.fades.data(),
                      sums.data(), kept.sounding_count, c});
        for (std::size_t j = 0; j < c; ++j) *out_[from + j] = static_cast<float>(level_ * sums[j]);
    }
    count_ = 0;
}

}  // namespace orrin::synth
