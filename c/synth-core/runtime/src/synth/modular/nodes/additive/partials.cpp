#include "orrin/synth/modular/nodes/additive/partials.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/nodes/contour/contour_adapter.hpp"

namespace orrin::synth {

namespace {

constexpr std::size_t kRatio = 0, kAmount = 3;

std::span<const float> envelope_rows(std::span<const float> rows, std::size_t i) noexcept {
    return rows.subspan(kPartialRows * i + kPartialEnvelopeRow, 10);
}

ContourControls controls_of(std::span<const float> e) noexcept {
    return {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]};
}

}  // namespace

double wrap_phase(double x) noexcept { return math::wrap_unit(x); }

std::size_t partial_count(const PartialBank& bank, std::span<const float> p, std::size_t first) noexcept {
    return p.size() < first ? 0 : std::min((p.size() - first) / kPartialRows, bank.phases.size());
}

double partial_fade(double g) noexcept {
    const double a = std::fabs(g);
    if (a <= 0.4) return 1.0;
    if (!(a < 0.45)) return 0.0;  // NaN too
    const double t = (0.45 - a) / 0.05;
    return (3.0 - 2.0 * t) * t * t;
}

PartialBank PartialBank::create(std::size_t count, bool shared_cache, std::span<const float> rows, float rate) {
    orrin::check(count <= kMaxPartials && rows.size() >= count * kPartialRows,
                 "compiled partial controls match storage layout");
    PartialBank bank;
    if (shared_cache) bank.shared_settings_cache.emplace();
    bank.phases.resize(count);
    bank.envelopes.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        ContourState& envelope = bank.envelopes[i];
        envelope = contour::make_state(rate);
        contour::set_controls(envelope, controls_of(envelope_rows(rows, i)), bank.cache());
    }
    return bank;
}

void PartialBank::set_phases(std::span<const float> rows, float start_phase) noexcept {
    for (std::size_t i = 0; i < phases.size() && kPartialRows * i < rows.size(); ++i) {
        phases[i] = wrap_phase(double(rows[kPartialRows * i + kRatio]) * double(start_phase));
    }
}

void PartialBank::note_start(std::span<const float> rows) noexcept {
    settled = 0;
    factors_held = false;
    for (std::size_t i = 0; i < envelopes.size() && kPartialRows * (i + 1) <= rows.size(); ++i) {
        contour_note_start(envelopes[i], cache(), envelope_rows(rows, i));
    }
}

void PartialBank::clear_envelopes() noexcept {
    settled = 0;
    factors_held = false;
    for (ContourState& e : envelopes) {
        e.level = 0.0;
        e.counter = 0;
        e.stage = ContourStage::idle;
        e.gate_high = false;
    }
}

void PartialBank::copy_from(const PartialBank& other) noexcept {
    check(phases.size() == other.phases.size() && envelopes.size() == other.envelopes.size() &&
              shared_settings_cache.has_value() == other.shared_settings_cache.has_value(),
          "checkpoint construction shape");
    std::copy(other.phases.begin(), other.phases.end(), phases.begin());
    std::copy(other.envelopes.begin(), other.envelopes.end(), envelopes.begin());
    pitch_cache = other.pitch_cache;
    settled = other.settled;
    settled_gate = other.settled_gate;
    factors_held = false;  // the factors belong to the other bank's caller
    if (shared_settings_cache) *shared_settings_cache = *other.shared_settings_cache;
}

namespace {

bool is_still(ContourStage stage) noexcept { return stage == ContourStage::idle || stage == ContourStage::sustain; }

// The envelope factor for a partial's amount.
float factor_of(double level, float amount) noexcept {
    return amount == 0.0f ? 1.0f : static_cast<float>(level) * amount + (1.0f - amount);
}

bool holds(const ContourControls& k, const float* e) noexcept {
    return e[0] == k.delay && e[1] == k.attack && e[2] == k.hold && e[3] == k.decay && e[4] == k.sustain &&
           e[5] == k.release && e[6] == k.attack_curvature && e[7] == k.decay_curvature && e[8] == k.release_curvature;
}

// Over a partial's rows through a pointer: it runs for every partial each
// sample, and under the sanitizers a view made or copied for each call is
// kept in memory, poisoned and unpoisoned every time.
float envelope_factor(PartialBank& bank, std::size_t i, const float* partial_rows, bool settings_may_have_changed,
                      float gate) noexcept {
    ContourState& envelope = bank.envelopes[i];
    const float* const settings = partial_rows + kPartialEnvelopeRow;
    // Idle or sustaining with its gate where it was and its settings those it
    // holds (compared as the adapter compares them), a step would leave every
    // field as it is: the level is answered unstepped.
    const bool gate_held = (gate >= 0.5f) == envelope.gate_high;
    // The adapter sets the controls only where they differ from the held ones.
    const bool plain = gate_held && (!settings_may_have_changed || holds(envelope.controls, settings));
    const bool still = plain && is_still(envelope.stage);
    // With its settings and gate where they were, the adapter's step is the
    // stage machine's frame alone, mostly one inside a curve.
    const double level = still || (plain && contour::step_inside_curve(envelope))
                             ? envelope.level
                             : contour_adapter_level(envelope, bank.cache(), std::span<const float>(settings, 10),
                                                     settings_may_have_changed, gate);
    return factor_of(level, partial_rows[kAmount]);
}

}  // namespace

float partial_envelope(PartialBank& bank, std::size_t i, std::span<const float> partial_rows,
                       bool settings_may_have_changed, float gate) noexcept {
    bank.settled = 0;
    bank.factors_held = false;
    return envelope_factor(bank, i, partial_rows.data(), settings_may_have_changed, gate);
}

void partial_envelopes(PartialBank& bank, std::span<const float> rows, std::size_t n, bool settings_may_have_changed,
                       float gate, float* factors, bool factors_hold_last) noexcept {
    const bool high = gate >= 0.5f;
    if (bank.settled == n && !settings_may_have_changed && high == bank.settled_gate) {
        // Every envelope would be answered unstepped (see envelope_factor);
        // after such a frame the levels and amounts are the ones the factors
        // were made of.
        if (!(factors_hold_last && bank.factors_held)) {
            for (std::size_t i = 0; i < n; ++i)
                factors[i] = factor_of(bank.envelopes[i].level, rows[kPartialRows * i + kAmount]);
        }
        bank.factors_held = true;
        return;
    }
    bank.factors_held = false;
    bool settled = true;
    for (std::size_t i = 0; i < n; ++i) {
        factors[i] = envelope_factor(bank, i, rows.data() + kPartialRows * i, settings_may_have_changed, gate);
        settled = settled && is_still(bank.envelopes[i].stage);
    }
    // Each envelope's gate is `high` now, stepped or not.
    bank.settled = settled ? n : 0;
    bank.settled_gate = high;
}

PartialFrame partial_frame(PartialBank& bank, std::size_t i, std::span<const float> partial_rows, double g,
                           bool settings_may_have_changed, float gate) noexcept {
    double& phase = bank.phases[i];
    const double before = phase;
    phase = wrap_phase(before + g);
    const float e = partial_envelope(bank, i, partial_rows, settings_may_have_changed, gate);
    return {before, e, partial_fade(g)};
}

}  // namespace orrin::synth
