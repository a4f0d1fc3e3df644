/*
 * Plays many held notes on one ModularVoice. Each note event first updates held_, then follow()
 * asks which note should sound and starts, moves or releases the voice. selection_ is the note
 * chosen now and is empty once nothing is held, while current_ keeps the last note that took the
 * voice, so a release tail can still be identified. Expressions from callers are sanitized before
 * they are stored or applied.
 */
#include "orrin/synth/voice/mono/voice.hpp"

#include <algorithm>

#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/instrument/contract/velocity.hpp"
#include "orrin/synth/modular/runtime/operations.hpp"

namespace orrin::synth {
namespace {

// An invalid glide replaces the whole config, including priority and legato, so the constructor
// always has something usable. apply_config() refuses such a config instead and keeps the old one.
MonoConfig fallback_if_invalid(const MonoConfig& config) noexcept {
    if (config.glide.is_valid()) return config;
    return MonoConfig{NotePriority::Last, true, LegatoVelocity::KeepInitial, GlideApplication::OverlapOnly,
                      Glide{GlideOff{}}};
}

}  // namespace

MonoModularVoice::MonoModularVoice(ModularVoice voice, const MonoConfig& config)
    : voice_(std::move(voice)), config_(fallback_if_invalid(config)) {
    (void)modular_voice::apply_glide(voice_, config_);
}

bool MonoModularVoice::sounds() const noexcept { return modular_voice::sounds(voice_); }

bool MonoModularVoice::gated() const noexcept { return sounds() && voice_.gate; }

bool MonoModularVoice::add(const HeldIdentity& identity, const HeldNoteStart& note,
                           const Expression& channel) noexcept {
    // An identity that is already listed is refused, so a repeated start neither restarts the
    // voice nor changes the note's place in the order.
    if (held_.find(identity)) return false;
    if (!held_.add(identity, note, channel)) return false;
    follow();
    return true;
}

bool MonoModularVoice::note_on(std::uint8_t key, float cents, float velocity) noexcept {
    const std::uint8_t k = std::min<std::uint8_t>(key, 127);
    // From here the result is that of the release: true if the key was listed, or is still
    // sounding.
    if (is_release_velocity(velocity)) return note_off(k);
    HeldNoteStart note;
    note.expression_present = 0;
    note.detune_cents = cents;
    note.velocity = std::clamp(velocity, 0.0f, 1.0f);
    note.key = k;
    return add(HeldIdentity::of_key(k), note, Expression{});
}

bool MonoModularVoice::note_off(std::uint8_t key) noexcept {
    return release(HeldIdentity::of_key(std::min<std::uint8_t>(key, 127)), std::nullopt);
}

bool MonoModularVoice::start_identified(const NoteStart& start, const Expression& channel) noexcept {
    const HeldIdentity identity = HeldIdentity::of_note(start.id);
    if (is_release_velocity(start.velocity)) return release(identity, std::nullopt);
    // Catches a note in its release tail, which held_ no longer lists and add() would therefore
    // accept.
    if (is_current(identity) && sounds()) return false;
    HeldNoteStart note;
    note.expression_present = 1;
    note.expression = sanitize_expression(start.expression);
    note.detune_cents = start.detune_cents;
    note.velocity = std::clamp(start.velocity, 0.0f, 1.0f);
    note.key = std::min<std::uint8_t>(start.pitch, 127);
    return add(identity, note, sanitize_expression(channel));
}

bool MonoModularVoice::release(const HeldIdentity& identity, std::optional<HoldGroup> group) noexcept {
    // An unlisted note may still be ringing out on the voice. It is reported as known, but there
    // is nothing left to release.
    if (!held_.release(identity, pedal_, group)) return is_current(identity) && sounds();
    follow();
    return true;
}

bool MonoModularVoice::key_up(NoteId id, std::optional<HoldGroup> group) noexcept {
    return release(HeldIdentity::of_note(id), group);
}

// The value is stored with the held note and, if that note has the voice, also sent to it. A
// covered note therefore gets its expression when follow() returns to it, and a note in its
// release tail can still be shaped.
bool MonoModularVoice::set_note_expression(NoteId id, const Expression& e) noexcept {
    const HeldIdentity identity = HeldIdentity::of_note(id);
    const Expression clean = sanitize_expression(e);
    const bool held = held_.set_note_expression(identity, clean);
    if (!is_current(identity)) return held;
    voice_.performance.set_note_targets(modular_voice::expression_values(clean));
    return true;
}

bool MonoModularVoice::set_channel_expression(NoteId id, const Expression& e) noexcept {
    const HeldIdentity identity = HeldIdentity::of_note(id);
    const Expression clean = sanitize_expression(e);
    // Looked up separately because the setter below doesn't report whether the note was listed.
    const bool held = held_.find(identity).has_value();
    held_.set_channel_expression(identity, clean);
    if (!is_current(identity)) return held;
    voice_.performance.set_channel_targets(modular_voice::expression_values(clean));
    return true;
}

void MonoModularVoice::lift_hold(HoldGroup group) noexcept {
    held_.lift_group(group, pedal_);
    follow();
}

void MonoModularVoice::sustain_pedal(bool down) noexcept {
    // A repeated pedal state is ignored. Pressing only sets the flag, which later releases
    // consult; lifting drops the notes that the pedal alone was keeping.
    if (down == pedal_) return;
    pedal_ = down;
    if (down) return;
    held_.drop_released();
    follow();
}

void MonoModularVoice::all_notes_off() noexcept {
    held_.clear();
    // current_ stays, so the release tail still belongs to its note. With selection_ empty,
    // follow() starts the same note again instead of taking it as already playing.
    selection_.reset();
    if (gated()) modular_voice::release(voice_);
}

void MonoModularVoice::all_sound_off() noexcept {
    held_.clear();
    selection_.reset();
    if (sounds()) modular_voice::silence(voice_);
}

bool MonoModularVoice::apply_config(const MonoConfig& config) noexcept {
    if (!config.glide.is_valid()) return false;
    config_ = config;
    (void)modular_voice::apply_glide(voice_, config_);
    // A new priority can prefer another held note, so the choice is made again at once.
    follow();
    return true;
}

void MonoModularVoice::reset() noexcept {
    held_.clear();
    current_.reset();
    selection_.reset();
    note_changed_ = false;
    pedal_ = false;
    voice_.reset();
}

void MonoModularVoice::render(std::span<float> left, std::span<float> right) noexcept {
    if (sounds()) modular_voice::render(voice_, left, right);
}

bool MonoModularVoice::is_key_sounding(std::uint8_t key) const noexcept {
    return is_current(HeldIdentity::of_key(std::min<std::uint8_t>(key, 127))) && sounds();
}

bool MonoModularVoice::is_note_sounding(NoteId id) const noexcept {
    const HeldIdentity identity = HeldIdentity::of_note(id);
    return held_.find(identity).has_value() || (is_current(identity) && sounds());
}

// Brings the voice in line with the held notes. With last-note priority and legato, holding 60 and
// pressing 64 moves the voice to 64, and letting go of 64 moves it back to 60. Without legato both
// steps start the note anew.
void MonoModularVoice::follow() noexcept {
    const std::optional<HeldNote> selected = held_.select(config_.priority);
    if (!selected) {
        selection_.reset();
        if (gated()) modular_voice::release(voice_);
        return;
    }
    // Both identities must match: current_ alone could name a note that is only ringing out, which
    // has to be started again.
    if (is_current(selected->identity) && selection_ && *selection_ == selected->identity) return;
    // Read before the voice is started or moved, since that can change the gate. A voice in its
    // release tail is not gated and gets a full start even with legato on.
    const bool was_gated = gated();
    const bool legato = was_gated && config_.legato;
    const bool keep_velocity = legato && config_.velocity == LegatoVelocity::KeepInitial;
    const HeldNoteStart& note = selected->note;
    if (legato) {
        modular_voice::move_to(voice_, note.key, note.detune_cents,
                               keep_velocity ? std::nullopt : std::optional(note.velocity));
    } else if (selected->identity.kind == HeldIdentityKind::Independent) {
        modular_voice::start_independent(
            voice_, NoteStart{selected->identity.id, note.key, note.detune_cents, note.velocity, note.expression});
    } else {
        modular_voice::start_key(voice_, note.key, note.detune_cents, note.velocity);
    }
    // move_to() carries no expression, so the note's own is set here for a legato change as well
    // as for a fresh start.
    if (note.expression_present == 1) {
        voice_.performance.set_note_targets(modular_voice::expression_values(note.expression));
    }
    if (selected->identity.kind == HeldIdentityKind::Independent) {
        voice_.performance.set_channel_targets(modular_voice::expression_values(selected->channel));
    }
    // Has to come before current_ is overwritten. Restarting the same identity leaves the flag
    // false.
    note_changed_ = !is_current(selected->identity);
    current_ = selected->identity;
    selection_ = selected->identity;
}

}  // namespace orrin::synth
