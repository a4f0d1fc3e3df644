#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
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

}  // namespace

AdditiveState AdditiveState::create(std::size_t partials, bool shared_cache, Parameters p, float rate) {
    orrin::check(p.size() >= kAdditiveFirstPartial, "additive parameter slot");
    AdditiveState s{PartialBank::create(partials, shared_cache, p.subspan(kAdditiveFirstPartial), rate)};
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
    const double f0 = node_pitch_frequency(bank.pitch_cache, in, p);
    const double pm = double(p[kModulationIndex]) * double(in[kPhaseModulation]);
    const float gate = in[kEnvelopeGate];
    const std::size_t n = partial_count(bank, p, kAdditiveFirstPartial);
    const Parameters rows = n == 0 ? Parameters{} : p.subspan(kAdditiveFirstPartial, kPartialRows * n);
    // Every partial's phase, angle and fade in lanes of partials; then, in
    // partial order, each envelope's step and the sounding partials gathered;
    // their sines in one vector pass; the sum in partial order.
    std::array<double, kMaxPartials> ratios;
    std::array<double, kMaxPartials> offsets;
    std::array<double, kMaxPartials> angles;
    std::array<double, kMaxPartials> partial_fades;
    for (std::size_t i = 0; i < n; ++i) {
        ratios[i] = rows[kPartialRows * i + kRatio];
        offsets[i] = rows[kPartialRows * i + kPhaseOffset];
    }
    partial_kernels().phases({ratios.data(), offsets.data(), bank.phases.data(), angles.data(), partial_fades.data(), n,
                              f0, double(rate), pm});
    std::array<double, kMaxPartials> sines;
    std::array<double, kMaxPartials> levels;
    std::array<double, kMaxPartials> fades;
    std::array<double, kMaxPartials> envelopes;
    std::size_t sounding = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto partial_rows = rows.subspan(kPartialRows * i, kPartialRows);
        const float e = partial_envelope(bank, i, partial_rows, parameters_changed, gate);
        const double level = partial_rows[kPartialLevel];
        if (level == 0.0 || partial_fades[i] == 0.0) continue;
        sines[sounding] = angles[i];
        levels[sounding] = level;
        fades[sounding] = partial_fades[i];
        envelopes[sounding] = double(e);
        ++sounding;
    }
    dsp::transcendental_kernels().sine(sines.data(), sines.data(), sounding);
    double sum = 0.0;
    for (std::size_t k = 0; k < sounding; ++k) sum += envelopes[k] * (sines[k] * levels[k] * fades[k]);
    return static_cast<float>(double(p[kLevel]) * sum);
}

}  // namespace orrin::synth
