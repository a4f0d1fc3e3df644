/*
 * Keeps a sliding window of sanitized controls with their phases and increments, oldest first.
 * push cleans the raw controls, advances the running phase and appends an entry; the first push
 * after a restart fills the whole window instead. The readers then report whether the rate is
 * constant and give phases without wraps, and they need at least one push to have meaningful
 * entries.
 */
#include "orrin/synth/modular/nodes/sources/phase_history.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/laws/tuning.hpp"

namespace orrin::synth {
namespace {

// An infinity takes the fallback and not the nearer bound, and the fallback is clamped too.
double sanitized(double value, double fallback, double low, double high) noexcept {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

double wrapped(double phase) noexcept {
    const double m = std::fmod(phase, 1.0);
    const double p = m < 0.0 ? m + 1.0 : m;
    return p < 1.0 ? p : 0.0;  // −tiny + 1 rounds up to 1
}

}  // namespace

PhaseControlHistory PhaseControlHistory::create(float sample_rate, double start) noexcept {
    PhaseControlHistory history;
    history.rate = std::isfinite(sample_rate) ? std::clamp(sample_rate, 8000.0f, 1536000.0f) : 48000.0f;
    history.restart(start);
    return history;
}

double PhaseControlHistory::push(const PhaseControls& raw) noexcept {
    const double bound = 0.45 * double(rate);
    // The rate is clamped at construction, so the bounds are always ordered;
    // a failure here is a broken invariant.
    if (!(-bound <= bound)) {
        stop("$min > max, or either was NaN. min = " + std::to_string(-bound) + ", max = " + std::to_string(bound));
    }
    PhaseControls c;
    // Negative frequencies are kept, so the phase can run backwards.
    c.frequency = sanitized(raw.frequency, 440.0, -bound, bound);
    c.modulation = sanitized(raw.modulation, 0.0, -6.4e7, 6.4e7);
    c.level = sanitized(raw.level, 1.0, 0.0, 4.0);
    c.position = sanitized(raw.position, 0.0, 0.0, 1.0);
    const double increment = c.frequency / double(rate);
    const double before = phase_advance(phase, increment);
    if (primed) {
        std::shift_left(entries.begin(), entries.end(), 1);
        entries.back() = {c, before, increment};
    } else {
        // Fills the window as if these controls had been held all along, which makes
        // constant_rate() true after the first push. With phase 0 and increment 0.01, the entry
        // two before the newest gets 0.98.
        for (std::size_t k = 0; k < kPhaseHistoryLength; ++k) {
            const double back = double(kPhaseHistoryLength - 1 - k) * increment;
            entries[k] = {c, wrapped(before - back), increment};
        }
        primed = true;
    }
    return increment;
}

// The comparison is exact, so the smallest change of increment counts as a varying rate until it
// has left the window.
bool PhaseControlHistory::constant_rate() const noexcept {
    const double newest = entries.back().increment;
    return std::all_of(entries.begin(), entries.end(),
                       [&](const PhaseHistoryEntry& e) { return e.increment == newest; });
}

// Only the middle entry's stored phase is used; the rest follow by summing increments outwards. A
// middle of 0.9 with increments of 0.3 gives neighbours 0.6 and 1.2, not 0.2.
std::array<double, kPhaseHistoryLength> PhaseControlHistory::unwrapped_phases() const noexcept {
    std::array<double, kPhaseHistoryLength> out{};
    out[kPhaseHistoryMiddle] = entries[kPhaseHistoryMiddle].phase;
    for (std::size_t k = kPhaseHistoryMiddle + 1; k < kPhaseHistoryLength; ++k) {
        out[k] = out[k - 1] + entries[k - 1].increment;
    }
    for (std::size_t k = kPhaseHistoryMiddle; k-- > 0;) out[k] = out[k + 1] - entries[k].increment;
    return out;
}

void PhaseControlHistory::restart(double start) noexcept {
    phase = start_phase(start);
    entries = {};
    // Makes the next push refill the cleared window; the rate is kept.
    primed = false;
}

}  // namespace orrin::synth
