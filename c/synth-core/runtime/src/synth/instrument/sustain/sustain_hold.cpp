/*
 * Adds a sustain pedal to an instrument that has none by holding back its note offs. While the
 * pedal is down, key offs are remembered as flags and independent offs as ids in a fixed set of
 * slots; lifting it sends them on to the inner instrument. When the inner instrument handles
 * sustain itself, calls pass straight through and this state stays unused.
 */
#include "orrin/synth/instrument/sustain/sustain_hold.hpp"
#include "orrin/synth/instrument/contract/velocity.hpp"

#include <algorithm>
#include <utility>

namespace orrin::synth {

namespace {
// Keys above 127 share the last entry, so 200 is kept as 127. The inner instrument gets the same
// clamped key for on and off, so the two still match.
std::uint8_t stored_key(std::uint8_t key) noexcept { return std::min<std::uint8_t>(key, 127); }
}  // namespace

// The base class is initialised first, so it binds to the instrument before `inner` is moved from;
// the object itself stays where it is.
SustainHoldInstrument::SustainHoldInstrument(std::unique_ptr<Instrument> inner)
    : ForwardingInstrument(*inner), inner_(std::move(inner)), inner_handles_sustain_(inner_->handles_sustain()) {}

void SustainHoldInstrument::note_on(std::uint8_t key, float detune_cents, float velocity) {
    if (inner_handles_sustain_) return inner_->note_on(key, detune_cents, velocity);
    const std::uint8_t k = stored_key(key);
    if (!is_release_velocity(velocity)) {
        held_keys_[k] = false;  // a new note of the key cancels its remembered note off
        inner_->note_on(k, detune_cents, velocity);
    } else if (pedal_down_) {
        held_keys_[k] = true;
    } else {
        inner_->note_off(k);
    }
}

void SustainHoldInstrument::note_off(std::uint8_t key) {
    if (inner_handles_sustain_) return inner_->note_off(key);
    const std::uint8_t k = stored_key(key);
    if (pedal_down_) {
        held_keys_[k] = true;
    } else {
        inner_->note_off(k);
    }
}

void SustainHoldInstrument::sustain_pedal(bool down) {
    if (inner_handles_sustain_) return inner_->sustain_pedal(down);
    // Repeated pedal messages stop here, so the inner instrument sees changes only.
    if (down == pedal_down_) return;
    if (down) {
        pedal_down_ = true;
        inner_->sustain_pedal(true);
        return;
    }
    for (std::size_t k = 0; k < held_keys_.size(); ++k) {
        if (!held_keys_[k]) continue;
        held_keys_[k] = false;
        inner_->note_off(static_cast<std::uint8_t>(k));
    }
    for (auto& slot : pending_offs_) {
        // The slot is emptied as its id is taken out, so an off is sent once.
        const std::optional<NoteId> id = std::exchange(slot, std::nullopt);
        if (id) inner_->handle_note_event(identified::Off{*id});
    }
    pedal_down_ = false;
    inner_->sustain_pedal(false);
}

// Remembers an Off during the pedal. With every slot holding a note that
// still sounds, the off goes to the inner instrument at once: the note ends
// early rather than hanging.
bool SustainHoldInstrument::hold_off(NoteId id) {
    // An id that is not sounding is reported as not handled and takes no slot.
    if (!inner_->supports_independent_notes() || !inner_->is_note_sounding(id)) return false;
    if (std::find(pending_offs_.begin(), pending_offs_.end(), id) != pending_offs_.end()) return true;
    auto free = std::find(pending_offs_.begin(), pending_offs_.end(), std::nullopt);
    if (free == pending_offs_.end()) {
        for (auto& slot : pending_offs_) {
            // No slot is empty in this branch, so the dereference is valid. Slots whose notes have
            // ended by themselves are reclaimed.
            if (!inner_->is_note_sounding(*slot)) slot.reset();
        }
        free = std::find(pending_offs_.begin(), pending_offs_.end(), std::nullopt);
    }
    if (free == pending_offs_.end()) return inner_->handle_note_event(identified::Off{id});
    *free = id;
    return true;
}

bool SustainHoldInstrument::handle_note_event(const IdentifiedEvent& event) {
    if (inner_handles_sustain_) return inner_->handle_note_event(event);
    const NoteStart* start = nullptr;
    if (const auto* on = std::get_if<identified::On>(&event)) start = &on->start;
    if (const auto* on = std::get_if<identified::OnChannel>(&event)) start = &on->start;
    if (start) {
        if (is_release_velocity(start->velocity)) {
            // Goes back through this method, so with the pedal down the off is held like an
            // explicit one.
            return handle_note_event(identified::Off{start->id});
        }
        // A refused start leaves a pending off in place, as the earlier note of that id may still
        // sound.
        if (!inner_->handle_note_event(event)) return false;
        // The restarted note must not be released by its pending off.
        std::replace(pending_offs_.begin(), pending_offs_.end(), std::optional<NoteId>(start->id),
                     std::optional<NoteId>());
        return true;
    }
    if (const auto* off = std::get_if<identified::Off>(&event); off && pedal_down_) return hold_off(off->id);
    return inner_->handle_note_event(event);
}

// The remembered offs are dropped, not sent: the callers go on to stop or reset the whole inner
// instrument. The pedal counts as up until the next pedal down.
void SustainHoldInstrument::forget_all() noexcept {
    pedal_down_ = false;
    held_keys_.fill(false);
    pending_offs_.fill(std::nullopt);
}

void SustainHoldInstrument::all_notes_off() {
    if (!inner_handles_sustain_) forget_all();
    inner_->all_notes_off();
}

void SustainHoldInstrument::all_sound_off() {
    if (!inner_handles_sustain_) forget_all();
    inner_->all_sound_off();
}

void SustainHoldInstrument::reset() {
    if (!inner_handles_sustain_) forget_all();
    inner_->reset();
}

}  // namespace orrin::synth
