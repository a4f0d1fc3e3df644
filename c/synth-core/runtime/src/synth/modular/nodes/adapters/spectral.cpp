/*
 * Renders a bank of sine partials whose ratios, levels and phases morph between two frames of a
 * prepared spectrum. Each step turns the morph controls into a scan position, fetches the frame
 * pair and its fraction, then sums the partials and applies the level. The PartialBank in the
 * state carries the phases from step to step. Phases are counted in cycles and become radians only
 * inside the sine and cosine arguments.
 */
#include "orrin/synth/modular/nodes/adapters/spectral.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::synth {

namespace {

// Inputs.
constexpr std::size_t kPhaseModulation = 3, kEnvelopeGate = 4, kMorphPosition = 5;
// Parameters.
constexpr std::size_t kLevel = 3, kModulationIndex = 4, kStartPhase = 5, kRestartPhase = 6, kMorph = 7,
                      kMorphAmount = 8, kScanStart = 9, kScanEnd = 10;
// Rows of a partial.
constexpr std::size_t kMultiplier = 0, kLevelMultiplier = 1, kPhaseOffset = 2;

// A at m = 0, B at m = 1 (exactly, so a scan end selects the last frame's
// values untouched), else the linear blend.
double blend(double a, double b, double m) noexcept {
    if (m == 0.0) return a;
    if (m == 1.0) return b;
    return a * (1.0 - m) + b * m;
}

}  // namespace

// restart_pending starts true because the initial phases depend on the partial ratios, which are
// known only once the first step has a scan position.
SpectralMorphState SpectralMorphState::create(std::size_t partials, bool shared_cache, PreparedSpectrumHandle spectrum,
                                              MorphInterpolation interpolation, Parameters p, float rate) {
    orrin::check(p.size() >= kSpectralFirstPartial, "spectral morph parameter slot");
    return SpectralMorphState{
        .restart_pending = true,
        .start_phase = p[kStartPhase],
        .bank = PartialBank::create(partials, shared_cache, p.subspan(kSpectralFirstPartial), rate),
        .spectrum = std::move(spectrum),
        .interpolation = interpolation};
}

void spectral_note_start(SpectralMorphState& state, Parameters p) noexcept {
    state.bank.note_start(p.subspan(kSpectralFirstPartial));
    // A note restarts the phases only if its row is at least 0.5, whereas spectral_reset always
    // does so.
    if (p[kRestartPhase] >= 0.5f) spectral_restart_phases(state, p[kStartPhase]);
}

void spectral_reset(SpectralMorphState& state, Parameters p) noexcept {
    state.bank.clear_envelopes();
    spectral_restart_phases(state, p[kStartPhase]);
}

float spectral_morph_step(SpectralMorphState& state, Inputs in, Parameters p, bool parameters_changed,
                          float rate) noexcept {
    PartialBank& bank = state.bank;
    const double g_morph =
        std::clamp(double(p[kMorph]) + double(p[kMorphAmount]) * double(in[kMorphPosition]), 0.0, 1.0);
    // The clamped morph moves from start to end, and the end may be the smaller one: start 2, end
    // 10 and morph 0.25 give 4.
    const double scan = double(p[kScanEnd]) * g_morph + double(p[kScanStart]) * (1.0 - g_morph);
    const auto frames = state.spectrum->frames();
    const SpectrumFramePair pair = state.spectrum->frame_pair(scan);
    const PreparedFrame& a = frames[pair.first];
    const PreparedFrame& b = frames[pair.second];
    const double m = pair.fraction;
    const std::size_t n = partial_count(bank, p, kSpectralFirstPartial);
    // Guards the a[i] and b[i] reads in both loops below.
    check(a.size() >= n && b.size() >= n, "compiled spectral bank matches partial controls");

    if (state.restart_pending) {
        state.restart_pending = false;
        for (std::size_t i = 0; i < n; ++i) {
            const double multiplier = p[kSpectralFirstPartial + kPartialRows * i + kMultiplier];
            const double ratio = blend(a[i].ratio, b[i].ratio, m);
            // The start phase is given for ratio 1 and scaled per partial: 0.25 cycle at ratio 3
            // gives 0.75. This lines the partials up as if they had run together from phase 0.
            bank.phases[i] = wrap_phase(multiplier * ratio * double(state.start_phase));
        }
    }

    const double f0 = node_pitch_frequency(bank.pitch_cache, in, p);
    // Radians at ratio 1. The loop multiplies this by each partial's own ratio, so higher partials
    // are deflected further.
    const double pm = double(p[kModulationIndex]) * double(in[kPhaseModulation]);
    const float gate = in[kEnvelopeGate];
    constexpr double kTau = 2.0 * std::numbers::pi;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto rows = p.subspan(kSpectralFirstPartial + kPartialRows * i, kPartialRows);
        const PreparedPartial& pa = a[i];
        const PreparedPartial& pb = b[i];
        const double r = double(rows[kMultiplier]) * blend(pa.ratio, pb.ratio, m);
        // Cycles per sample: 440 Hz at ratio 2 and a rate of 48000 gives about 0.0183.
        const double g = f0 * r / double(rate);
        // Called before the silence tests below, so a partial that adds nothing to the sum still
        // goes through partial_frame on this sample.
        const PartialFrame f = partial_frame(bank, i, rows, g, parameters_changed, gate);
        const double phase = f.phase, w = f.fade, e = f.envelope;
        if (w == 0.0) continue;
        const double level_multiplier = rows[kLevelMultiplier];
        const double offset = rows[kPhaseOffset];
        // Polar mode blends level and phase separately, so the level holds up while the phase
        // turns. The other mode blends sine and cosine parts, where frames of opposite phase
        // cancel: parts 1 and -1 give 0 at the midpoint.
        if (state.interpolation == MorphInterpolation::Polar) {
            const double amplitude = blend(pa.level, pb.level, m) * level_multiplier;
            if (amplitude == 0.0) continue;
            // At either end the frame's own stored phase is used; in between, the phase leaves
            // phase_fraction by a share of phase_step, so m = 0.5 adds half of it.
            const double blended_phase = m == 0.0   ? double(pa.phase)
                                         : m == 1.0 ? double(pb.phase)
                                                    : pa.phase_fraction + m * pa.phase_step;
            sum += double(e) * (amplitude * math::sin(r * pm + kTau * (phase + (blended_phase + offset))) * w);
        } else {
            const double x = level_multiplier * blend(pa.real, pb.real, m);
            const double y = level_multiplier * blend(pa.imaginary, pb.imaginary, m);
            if (x == 0.0 && y == 0.0) continue;
            const double theta = r * pm + kTau * (phase + offset);
            // x weights the sine and y the cosine, which together equal one sine of amplitude
            // sqrt(x² + y²): 3 and 4 give 5.
            sum += double(e) * ((y * math::cos(theta) + x * math::sin(theta)) * w);
        }
    }
    return static_cast<float>(double(p[kLevel]) * sum);
}

}  // namespace orrin::synth
