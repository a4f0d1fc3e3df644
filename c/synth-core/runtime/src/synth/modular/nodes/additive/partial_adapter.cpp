#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "orrin/synth/modular/nodes/additive/partial_kernels.hpp"

namespace orrin::synth {

namespace {

// Inputs.
constexpr std::size_t kPhaseModulation = 3, kEnvelopeGate = 4;
// Parameters.
constexpr std::size_t kLevel = 3, kModulationIndex = 4, kStartPhase = 5, kRestartPhase = 6;
// Rows of a partial.
constexpr std::size_t kRatio = 0, kPartialLevel = 1, kPhaseOffset = 2;
// A partial's leading rows a frame reads besides its envelope: ratio, level,
// phase offset, envelope amount.
constexpr std::size_t kHeldRows = 4;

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
    const Parameters rows = n == 0 ? Parameters{} : p.subspan(kAdditiveFirstPartial, kPartialRows * n);
    // The steps and fades while f0, the rate and the ratios hold, the
    // sounding partials while those and the levels hold; every partial's
    // phase and angle in lanes of partials; each envelope's step in partial
    // order; the sounding partials' sines in one vector pass; the sum in
    // partial order.
    std::uint64_t differ = 0;
    for (std::size_t i = 0; kept.row_count == n && i < n; ++i) {
        std::array<std::uint64_t, 2> now, was;
        std::memcpy(now.data(), rows.data() + kPartialRows * i, sizeof(now));
        std::memcpy(was.data(), kept.rows.data() + kHeldRows * i, sizeof(was));
        differ |= (now[0] ^ was[0]) | (now[1] ^ was[1]);
    }
    const bool rows_held = kept.row_count == n && differ == 0;
    bool same = kept.count == n && kept.f0_bits == std::bit_cast<std::uint64_t>(f0) &&
                kept.rate_bits == std::bit_cast<std::uint64_t>(double(rate));
    bool same_levels = true;
    if (!rows_held) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto partial_rows = rows.subspan(kPartialRows * i, kPartialRows);
            const double ratio = partial_rows[kRatio];
            const double level = partial_rows[kPartialLevel];
            same = same && std::bit_cast<std::uint64_t>(ratio) == std::bit_cast<std::uint64_t>(kept.ratios[i]);
            same_levels =
                same_levels && std::bit_cast<std::uint64_t>(level) == std::bit_cast<std::uint64_t>(kept.levels[i]);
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
        kept.f0_bits = std::bit_cast<std::uint64_t>(f0);
        kept.rate_bits = std::bit_cast<std::uint64_t>(double(rate));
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

}  // namespace orrin::synth
