/*
 * Plays one guitar string, one note at a time, through a body model. note_on maps the key to a
 * fret, sets decay, damping and attack from that position and excites the string; render adds the
 * string and the tail of a replaced note, passes the sum through the body and applies gate, gain
 * and pan. `sounding_` decides whether render produces anything, and end_note clears it once
 * string, body and tail are quiet or the gate has closed. Settings pass through sanitize_string
 * before they are stored.
 */
#include "orrin/synth/instruments/guitar/guitar_string.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/instruments/guitar/guitar_synth.hpp"

namespace orrin::synth {

namespace {

float clean_rate(float rate) noexcept { return std::isfinite(rate) ? std::clamp(rate, 8000.0f, 384000.0f) : 48000.0f; }

GuitarStringConfig sanitize_string(const GuitarStringConfig& c) noexcept {
    GuitarStringConfig out = c;
    out.guitar = sanitize_guitar(c.guitar);
    return out;
}

std::uint32_t string_seed(const GuitarStringConfig& c) noexcept {
    return guitar_string_seed(c.string_index, c.guitar.seed);
}

// Length of the gate's fade, 3 ms rounded up: 144 samples at 48000, 133 at 44100. The minimum of 1
// keeps the divisions by it valid.
std::uint64_t gate_samples(float rate) noexcept {
    return std::max<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(rate * 3.0f / 1000.0f)), 1);
}

struct ArticulationShape {
    float decay = 1.0f;
    float damping = 0.0f;
    float attack = 1.0f;
};

// Fret-position shapes at positions 1, 7, 12 and 24.
constexpr float kPoints[4] = {1.0f, 7.0f, 12.0f, 24.0f};
constexpr ArticulationShape kShapes[4] = {
    {0.88f, 0.065f, 1.22f}, {1.08f, -0.025f, 0.92f}, {1.02f, 0.01f, 1.04f}, {0.92f, 0.045f, 1.14f}};

// Interpolates linearly between the two neighbouring shapes. Position 10 lies in the segment from
// 7 to 12, so t is 0.6 and the decay factor is 1.08 - 0.06 * 0.6 = 1.044.
ArticulationShape shape_of(StringArticulation a, float position) noexcept {
    switch (a) {
        case StringArticulation::OpenAtCapo: return {1.04f, 0.025f, 1.08f};
        case StringArticulation::Fretted: {
            // The limits are one above the inner points, so position 7 or 12 ends its segment with
            // t = 1 and gets that point's shape exactly.
            const std::size_t seg = position < 8.0f ? 0 : position < 13.0f ? 1 : 2;
            const float p0 = kPoints[seg];
            const float p1 = kPoints[seg + 1];
            const float t = std::clamp((position - p0) / (p1 - p0), 0.0f, 1.0f);
            const ArticulationShape& a0 = kShapes[seg];
            const ArticulationShape& a1 = kShapes[seg + 1];
            return {a0.decay + (a1.decay - a0.decay) * t, a0.damping + (a1.damping - a0.damping) * t,
                    a0.attack + (a1.attack - a0.attack) * t};
        }
        default: return {};
    }
}

}  // namespace

// The fret is counted from the capo, and the neck ends at fret 24 counted from the nut. With base
// 40 and capo 2, key 47 is fret 5 and key 64, fret 22, is the highest accepted. Out-of-range input
// gives the default position.
FretPosition classify_string_key(std::uint8_t base_open_midi, std::uint8_t capo, std::uint8_t key) noexcept {
    if (base_open_midi < 24 || base_open_midi > 96 || capo > 12) return {};
    const int nut = base_open_midi + capo;
    if (key < nut || key - nut > 24 - capo) return {};
    const auto fret = static_cast<std::uint8_t>(key - nut);
    if (fret != 0) return {StringArticulation::Fretted, fret};
    return {capo == 0 ? StringArticulation::Open : StringArticulation::OpenAtCapo, 0};
}

GuitarStringInstrument::GuitarStringInstrument(const GuitarStringConfig& settings, float sample_rate)
    : settings_(sanitize_string(settings)),
      transition_(
          std::max<std::size_t>(static_cast<std::size_t>(std::ceil(clean_rate(sample_rate) * 4.0f / 1000.0f)), 1),
          0.0f),
      string_(string_seed(settings_), clean_rate(sample_rate), 20.0f),
      body_(GuitarBody::design(clean_rate(sample_rate), settings_.guitar.body_size)),
      sample_rate_(clean_rate(sample_rate)),
      body_energy_coef_(1.0f - math::expf(-1.0f / (0.02f * sample_rate_))) {
    string_.set_decay(settings_.guitar.decay_s);
    string_.set_damping(0.6f * settings_.guitar.damping);
    const float coef = smoothing_coefficient(sample_rate_);
    gain_.coefficient = pan_left_.coefficient = pan_right_.coefficient = body_mix_.coefficient = coef;
    jump_smoothed();
}

// Sets the smoothed values at once, without a glide. The pan gains are square roots whose squares
// add up to 2, so centre gives 1 on both sides; a pan beyond -1 or 1 would make one root NaN,
// which the finite check keeps out.
void GuitarStringInstrument::jump_smoothed() noexcept {
    const GuitarConfig& g = settings_.guitar;
    if (std::isfinite(g.gain)) gain_.jump(g.gain);
    if (std::isfinite(g.body)) body_mix_.jump(g.body);
    const float pl = std::sqrt(1.0f - g.pan);
    const float pr = std::sqrt(1.0f + g.pan);
    if (std::isfinite(pl)) pan_left_.jump(pl);
    if (std::isfinite(pr)) pan_right_.jump(pr);
}

void GuitarStringInstrument::reseed() noexcept { string_.reseed(string_seed(settings_)); }

void GuitarStringInstrument::apply_articulation() noexcept {
    const GuitarConfig& g = settings_.guitar;
    // `fret_` excludes the capo, so it is added back to get the position on the neck.
    const ArticulationShape a = shape_of(articulation_, float(fret_) + float(settings_.capo));
    string_.set_damping(0.6f * std::clamp(g.damping + a.damping, 0.0f, 1.0f));
    // A released string keeps its release decay, so a settings update during the release does not
    // lengthen the note again.
    string_.set_decay(released_ ? guitar_release_decay(g.release_ms) : std::clamp(a.decay * g.decay_s, 0.05f, 20.0f));
    // The attack ramp grows by this much per sample: a shape factor of 1 and 5 ms at 48000 take
    // 240 samples. The lower bound of 1 makes the shortest attack a single sample.
    ramp_increment_ = 1.0f / std::max(a.attack * sample_rate_ * g.attack_ms * 0.001f, 1.0f);
}

void GuitarStringInstrument::release_note() noexcept {
    string_.set_decay(guitar_release_decay(settings_.guitar.release_ms));
    released_ = true;
}

void GuitarStringInstrument::start_transition() noexcept {
    // The old note's next samples are rendered ahead and faded out under the new one.
    const std::size_t t = transition_.size();
    for (std::size_t i = 0; i < t; ++i) {
        const float r = ramp_;
        ramp_ = std::min(r + ramp_increment_, 1.0f);
        const float s = string_.energy() > 1e-9f ? string_.tick() * smoothstep_rise(r) : 0.0f;
        // Runs from 0 at the first sample to 1 at the last; a buffer of one sample has no such
        // range and uses 0.
        const float g = t > 1 ? float(i) / float(t - 1) : 0.0f;
        float& entry = transition_[(transition_read_ + i) % t];
        // Adds to what an earlier transition left unplayed, so quick successive notes keep their
        // tails; the fade then covers the sum.
        entry += s;
        entry *= 1.0f - smoothstep_rise(g);
    }
    transition_left_ = t;
    // The old note now lives in the buffer alone, so string and attack ramp can start afresh for
    // the new one.
    string_.reset();
    ramp_ = 0.0f;
}

void GuitarStringInstrument::note_on(std::uint8_t key, float detune_cents, float velocity) {
    if (!std::isfinite(velocity)) return;
    if (velocity <= 0.0f) {
        note_off(key);
        return;
    }
    if (!std::isfinite(detune_cents)) return;
    // A key this string cannot play, or a pitch out of range below, returns before any state
    // changes, so the current note goes on.
    const FretPosition pos = classify_string_key(settings_.base_open_midi, settings_.capo, key);
    if (pos.articulation == StringArticulation::None) return;
    const float pitch = std::clamp(float(key) + detune_cents / 100.0f, -150.0f, 150.0f);
    const float f = 440.0f * math::exp2f((pitch - 69.0f) / 12.0f);
    // At 48000 the upper limit is 6000 Hz.
    if (!std::isfinite(f) || f < 20.0f || f > sample_rate_ / 8.0f) return;

    if (!sounding_) {
        string_.reset();
        ramp_ = 0.0f;
    } else if (!has_note_ || key_ != key || note_cents_ != detune_cents) {
        start_transition();
    }
    has_note_ = true;
    key_ = key;
    note_cents_ = detune_cents;
    articulation_ = pos.articulation;
    fret_ = pos.fret;
    // Must come before apply_articulation, which would otherwise give the new note the release
    // decay.
    released_ = false;
    key_up_ = false;
    apply_articulation();

    const GuitarConfig& g = settings_.guitar;
    const float v = std::min(velocity, 1.0f);
    // The squared velocity makes soft notes much weaker: 0.5 passes 0.25, and 0.875 times the
    // brightness.
    string_.excite(f, v * v, std::clamp((0.45f * v + 0.65f) * g.brightness, 0.0f, 1.0f), g.pick_position);
    // A target of 0 means an all_sound_off fade is still running. The gate reopens from its
    // present level, so there is no jump.
    if (gate_target_ == 0.0f) {
        gate_target_ = 1.0f;
        gate_countdown_ = gate_samples(sample_rate_);
        gate_step_ = (1.0f - gate_level_) / float(gate_countdown_);
    }
    // The reverse of the silence test in render; an excitation too weak to pass it, with nothing
    // else ringing, does not start the voice.
    sounding_ = body_energy_ >= 1e-10f || transition_left_ > 0 || string_.energy() > 1e-9f;
}

void GuitarStringInstrument::note_off(std::uint8_t key) {
    // An off for a key that a later note has replaced does nothing.
    if (!has_note_ || key_ != key) return;
    // Remembered even with the pedal down, so that lifting the pedal can release the note.
    key_up_ = true;
    if (!pedal_ && !released_) release_note();
}

void GuitarStringInstrument::sustain_pedal(bool down) {
    pedal_ = down;
    if (!down && key_up_ && !released_) release_note();
}

// Overrides the pedal, so the note is released even while it is held down.
void GuitarStringInstrument::all_notes_off() {
    pedal_ = false;
    key_up_ = true;
    if (!released_) release_note();
}

// Starts a short linear fade; render ends the note when the gate reaches 0. A second call during
// the fade leaves its countdown alone.
void GuitarStringInstrument::all_sound_off() {
    pedal_ = false;
    key_up_ = true;
    if (sounding_ && gate_target_ != 0.0f) {
        gate_target_ = 0.0f;
        gate_countdown_ = gate_samples(sample_rate_);
        gate_step_ = -gate_level_ / float(gate_countdown_);
    }
}

void GuitarStringInstrument::apply_update(const InstrumentUpdate& update) {
    const auto* config = std::get_if<GuitarStringConfig>(&update);
    if (!config) return;
    const GuitarStringConfig next = sanitize_string(*config);
    // Compared before `settings_` is replaced. A change of tuning, capo or string makes the stored
    // fret meaningless, so the old note fades out through the transition and is forgotten; a later
    // off for its key is ignored.
    const bool moved = next.base_open_midi != settings_.base_open_midi || next.capo != settings_.capo ||
                       next.string_index != settings_.string_index;
    if (moved) {
        if (sounding_) start_transition();
        has_note_ = false;
        articulation_ = StringArticulation::None;
        released_ = false;
        key_up_ = false;
    }
    const bool reseeded = next.guitar.seed != settings_.guitar.seed || next.string_index != settings_.string_index;
    settings_ = next;
    // The seed is taken from `settings_`, so this has to follow the assignment above.
    if (reseeded) reseed();
    if (articulation_ != StringArticulation::None) apply_articulation();
    body_.retune(settings_.guitar.body_size);
    const GuitarConfig& g = settings_.guitar;
    // Only targets are set here, so render glides to the new values, unlike jump_smoothed.
    if (std::isfinite(g.body)) body_mix_.target = g.body;
    if (std::isfinite(g.gain)) gain_.target = g.gain;
    const float pl = std::sqrt(1.0f - g.pan);
    const float pr = std::sqrt(1.0f + g.pan);
    if (std::isfinite(pl)) pan_left_.target = pl;
    if (std::isfinite(pr)) pan_right_.target = pr;
}

// Returns to the idle state with the gate open for the next note. `pedal_` is left alone, so a
// pedal held down outlasts a note that dies away.
void GuitarStringInstrument::end_note() noexcept {
    string_.reset();
    body_.clear();
    std::fill(transition_.begin(), transition_.end(), 0.0f);
    transition_read_ = transition_left_ = 0;
    has_note_ = false;
    articulation_ = StringArticulation::None;
    note_cents_ = ramp_ = 0.0f;
    sounding_ = released_ = key_up_ = false;
    body_energy_ = 0.0f;
    gate_level_ = gate_target_ = 1.0f;
    gate_step_ = 0.0f;
    gate_countdown_ = 0;
}

// Adds to the buffers rather than overwriting them, up to the shorter of the two lengths.
void GuitarStringInstrument::render(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    const std::size_t t = transition_.size();
    std::size_t i = 0;
    for (; i < n && sounding_; ++i) {
        const float r = ramp_;
        ramp_ = std::min(r + ramp_increment_, 1.0f);
        float s = string_.energy() > 1e-9f ? string_.tick() * smoothstep_rise(r) : 0.0f;
        if (transition_left_ > 0) {
            s += transition_[transition_read_];
            // Cleared once played, because start_transition adds to the entries and needs the
            // spent ones to be 0.
            transition_[transition_read_] = 0.0f;
            if (++transition_read_ == t) transition_read_ = 0;
            --transition_left_;
        }
        const float y = body_.process(s, body_mix_.step());
        // Running mean of the squared body output over about 20 ms. It is taken before gain and
        // gate, so a gain of 0 does not end the note.
        body_energy_ += (y * y - body_energy_) * body_energy_coef_;
        const float g = gain_.step();
        const float pl = pan_left_.step();
        const float pr = pan_right_.step();
        const float o = y * gate_level_ * g;
        left[i] += pl * o;
        right[i] += pr * o;
        if (gate_countdown_ > 0) {
            --gate_countdown_;
            if (gate_countdown_ == 0) {
                // The last step takes the target itself: summed steps could miss 0 by a rounding
                // error, and the test below compares with exactly 0.
                gate_level_ = gate_target_;
            } else {
                gate_level_ += gate_step_;
            }
        }
        if (gate_level_ == 0.0f || (body_energy_ < 1e-10f && string_.energy() <= 1e-9f && transition_left_ == 0)) {
            end_note();
        }
    }
    // The smoothed values also advance through the silent rest of the block, so a change made
    // while idle does not wait for the next note to begin its glide.
    if (i < n) {
        const std::size_t rest = n - i;
        gain_.skip(rest);
        pan_left_.skip(rest);
        pan_right_.skip(rest);
        body_mix_.skip(rest);
    }
}

// Keeps the settings but restarts the string from its seed and drops any glide in progress.
void GuitarStringInstrument::reset() {
    end_note();
    pedal_ = false;
    reseed();
    jump_smoothed();
}

}  // namespace orrin::synth
