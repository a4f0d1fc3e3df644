/*
 * Stands between a note source and an instrument and lets a new note through only if the voice
 * limit and the optional work admission allow it. Releases and notes that take over a sounding
 * voice skip that test, and refusals are counted for the caller to collect.
 */
#include "orrin/synth/engine/note_admission.hpp"

#include "orrin/base/saturating.hpp"
#include "orrin/synth/instrument/contract/velocity.hpp"

namespace orrin::synth {

const NoteStart* identified_start(const IdentifiedEvent& event) noexcept {
    if (const auto* on = std::get_if<identified::On>(&event)) return &on->start;
    if (const auto* on = std::get_if<identified::OnChannel>(&event)) return &on->start;
    return nullptr;
}

const NoteStart* sounding_start(const IdentifiedEvent& event) noexcept {
    const NoteStart* start = identified_start(event);
    return start != nullptr && !is_release_velocity(start->velocity) ? start : nullptr;
}

bool NoteAdmission::admits() noexcept {
    Instrument& inner = forwarded();
    const std::uint64_t active = inner.active_voice_count();
    // The new note needs a voice of its own, so reaching the limit already refuses: with 5 voices
    // elsewhere, 3 here and a limit of 8, it is turned away.
    if (saturating_add(voices_elsewhere_, active) >= voice_limit_) {
        ++refusals_.refused;
        return false;
    }
    return admission_ == nullptr || admission_->admit(active, refusals_);
}

void NoteAdmission::note_on(std::uint8_t key, float detune_cents, float velocity) {
    Instrument& inner = forwarded();
    const bool passes = is_release_velocity(velocity) || inner.mono_sounding() ||
                        (inner.retriggers_same_key() && inner.is_key_sounding(key));
    // admits() counts a refusal as a side effect, so it must not run for notes that pass anyway.
    if (passes || admits()) inner.note_on(key, detune_cents, velocity);
}

bool NoteAdmission::handle_note_event(const IdentifiedEvent& event) {
    Instrument& inner = forwarded();
    if (const NoteStart* start = sounding_start(event)) {
        if (!inner.supports_independent_notes() || inner.is_note_sounding(start->id)) return false;
        if (!inner.mono_sounding() && !admits()) return false;
    }
    return inner.handle_note_event(event);
}

}  // namespace orrin::synth
