/*
 * Turns note starts into gliding pitch. GlideLaw::create() checks the settings and builds the slew
 * state that both glide types use. MonoGlide slews an absolute pitch in semitones from 440 Hz,
 * while WidePitch slews a distance from the pitch that was sounding and returns a frequency. For
 * both, start() sets the target and step() or frequency() then moves the slew once per call, so
 * the call rate must match the rate given to create().
 */
#include "orrin/synth/modular/runtime/glide.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

namespace {

bool is_off(const MonoConfig& settings) noexcept { return std::holds_alternative<GlideOff>(settings.glide.law); }

// Zero returns base untouched, so an undetuned pitch keeps its exact bits.
double with_offset(double base, double semitones) noexcept {
    return semitones == 0.0 ? base : base * math::exp2(semitones / 12.0);
}

// The bypass condition of a glide step: off, or only overlapping notes glide
// and this one did not overlap.
bool bypasses(const MonoConfig& settings, bool legato) noexcept {
    return is_off(settings) || (settings.glide_application == GlideApplication::OverlapOnly && !legato);
}

}  // namespace

GlideLaw GlideLaw::create(const MonoConfig& settings, double rate) noexcept {
    GlideLaw out{settings, {}};
    SlewLawMode mode = SlewLawMode::Rates;
    SlewControls controls{24.0f, 36.0f, 0.0f};
    if (!settings.glide.is_valid()) {
        // Invalid settings are replaced as a whole by a legato mono setup with glide off. The
        // default rates then stay in the law but have no effect, because off always bypasses.
        out.settings = MonoConfig{NotePriority::Last, true, LegatoVelocity::KeepInitial, GlideApplication::OverlapOnly,
                                  Glide{GlideOff{}}};
    } else if (const auto* linear = std::get_if<LinearGlideControls>(&settings.glide.law)) {
        controls = {linear->rise_semitones_per_second, linear->fall_semitones_per_second, 0.0f};
    } else if (const auto* exponential = std::get_if<ExponentialGlideControls>(&settings.glide.law)) {
        mode = SlewLawMode::TimeConstants;
        controls = {exponential->rise_ms, exponential->fall_ms, 0.0f};
    }
    out.law = SlewState::create(mode, controls, rate);
    return out;
}

MonoGlide MonoGlide::create(const MonoConfig& settings, double rate) noexcept {
    GlideLaw law = GlideLaw::create(settings, rate);
    MonoGlide glide;
    glide.settings = law.settings;
    glide.law = law.law;
    return glide;
}

bool MonoGlide::jumps() const noexcept { return bypasses(settings, legato); }

// Refuses bad input with false before touching any state, so the earlier note carries on;
// WidePitch::start() substitutes values instead.
bool MonoGlide::start(bool overlapping, double reference_hz, double detune_semitones) noexcept {
    if (!std::isfinite(reference_hz) || reference_hz < 1e-6 || reference_hz > 1e6) return false;
    if (!std::isfinite(detune_semitones) || std::fabs(detune_semitones) > 96.0) return false;
    target = 12.0 * math::log2(reference_hz / 440.0) + detune_semitones;
    legato = overlapping;
    // jumps() reads legato, so that must be set first. The first note always lands directly on its
    // target, having nothing to glide from.
    if (!has_note || jumps()) slew_step(law, target, false, false, true);
    has_note = true;
    return true;
}

double MonoGlide::step() noexcept { return slew_step(law, target, false, false, jumps()).value; }

WidePitch WidePitch::create(const PlayMode& play_mode, double rate) noexcept {
    WidePitch pitch;
    if (play_mode.mono) {
        GlideLaw law = GlideLaw::create(*play_mode.mono, rate);
        WideGlide glide;
        glide.settings = law.settings;
        glide.law = law.law;
        pitch.glide = glide;
    }
    return pitch;
}

// Returns the key plus detune, such as 60.5 for key 60 and 0.5, whatever the glide is doing.
double WidePitch::start(std::uint8_t key, bool legato, double reference_hz, double detune_semitones) noexcept {
    const double r = std::isfinite(reference_hz) && reference_hz >= 1e-6 && reference_hz <= 1e6 ? reference_hz : 440.0;
    const double o = std::isfinite(detune_semitones) ? std::clamp(detune_semitones, -96.0, 96.0) : 0.0;
    if (glide) {
        WideGlide& g = *glide;
        // The pitch sounding now, even halfway through a glide. It must be read before reference
        // and offset take the new note's values below.
        const double m = g.settled ? with_offset(reference, offset) : with_offset(g.start_hz, g.current);
        g.legato = legato;
        if (g.has_note && !is_off(g.settings) && (legato || g.settings.glide_application == GlideApplication::Always)) {
            g.start_hz = m;
            const double f = with_offset(r, o);
            // Within an octave either way f - m is exact in binary64, and log1p keeps small steps
            // accurate where log2 of a ratio near 1 would lose digits. From 440 to 880 this gives
            // 12.
            if (m / 2.0 <= f && f <= 2.0 * m) {
                g.target = 12.0 * math::log1p((f - m) / m) / std::numbers::ln2;
            } else {
                g.target = 12.0 * math::log2(f / m);
            }
            g.settled = g.target == 0.0;
        } else {
            g.start_hz = with_offset(r, o);
            g.target = 0.0;
            g.settled = true;
        }
        // The slew counts semitones from start_hz, so each note restarts it at zero.
        g.current = 0.0;
        slew_step(g.law, 0.0, false, false, true);
        g.has_note = true;
    }
    reference = r;
    offset = o;
    note = static_cast<double>(std::min<std::uint8_t>(key, 127)) + o;
    return note;
}

double WidePitch::frequency(double a, double b) noexcept {
    if (!std::isfinite(a)) a = 0.0;
    if (!std::isfinite(b)) b = 0.0;
    bool gliding = false;
    if (glide) {
        WideGlide& g = *glide;
        const bool bypass = bypasses(g.settings, g.legato);
        // Each call advances the glide, even when the result comes from the cache.
        g.current = slew_step(g.law, g.target, false, false, bypass).value;
        if (is_off(g.settings)) {
            g.settled = true;
        } else {
            // Compares bits, so the glide ends only on the exact target. From then on the pitch
            // comes from reference and offset, free of rounding left by the glide.
            g.settled = bypass || orrin::bit_cast<std::uint64_t>(g.current) == orrin::bit_cast<std::uint64_t>(g.target);
        }
        gliding = !g.settled;
    }
    const double base = gliding ? glide->start_hz : reference;
    const double d = gliding ? glide->current : offset;
    double s = 0.0;
    if (a != 0.0 || d != 0.0 || b != 0.0) {
        // Sums three values while carrying the rounding errors along. With a = 1e16, d = 1 and b =
        // -1e16 a plain sum gives 0, while this gives 1.
        const dd::Pair s1 = dd::two_sum(a, d);
        const dd::Pair s2 = dd::two_sum(b, s1.hi);
        const dd::Pair t = dd::two_sum(s1.lo, s2.lo);
        const dd::Pair u = dd::two_sum(s2.hi, t.hi);
        s = (u.lo + t.lo) + u.hi;
    }
    const std::uint64_t base_bits = orrin::bit_cast<std::uint64_t>(base);
    const std::uint64_t sum_bits = orrin::bit_cast<std::uint64_t>(s);
    // The keys are the full inputs of the computation below, so a new note needs no cache reset.
    if (base_bits == cache_reference && sum_bits == cache_offset) return cache_hz;
    cache_reference = base_bits;
    cache_offset = sum_bits;
    // A sum that overflowed falls back to the base pitch instead of spreading infinity or NaN.
    const double hz = s == 0.0 || !std::isfinite(s) ? base : base * math::exp2(s / 12.0);
    cache_hz = std::clamp(hz, 1e-6, 1e6);
    return cache_hz;
}

void pitch_delivery_copy(WidePitch& to, const WidePitch& from) noexcept {
    check(to.glide.has_value() == from.glide.has_value(), "pitch delivery topology");
    // Both optionals hold a value or neither does, so this assigns in place.
    to = from;
}

}  // namespace orrin::synth
