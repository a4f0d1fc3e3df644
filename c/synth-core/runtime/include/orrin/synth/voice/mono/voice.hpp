// The one voice of a modular instrument that plays monophonically. It keeps
// every held note in arrival order and always sounds the one its note
// priority selects; when the selection changes the voice moves to the new
// note, legato or retriggered. Nothing allocates after construction.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orrin/synth/instrument/contract/events.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"
#include "orrin/synth/voice/mono/state/held.hpp"

namespace orrin::synth {

class MonoModularVoice {
public:
    // An invalid glide makes the whole configuration the fallback one (off,
    // legato, keep initial velocity, overlap only, last).
    MonoModularVoice(ModularVoice voice, const MonoConfig& config);

    // Key notes (slot 15): a velocity byte of 0 releases the key instead.
    bool note_on(std::uint8_t key, float cents, float velocity) noexcept;
    bool note_off(std::uint8_t key) noexcept;
    // Independent notes; `channel` is zero for a plain start.
    bool start_identified(const NoteStart& start, const Expression& channel) noexcept;
    bool key_up(NoteId id, std::optional<HoldGroup> group) noexcept;
    bool set_note_expression(NoteId id, const Expression& e) noexcept;
    bool set_channel_expression(NoteId id, const Expression& e) noexcept;
    void lift_hold(HoldGroup group) noexcept;
    void sustain_pedal(bool down) noexcept;
    void all_notes_off() noexcept;
    void all_sound_off() noexcept;
    // Applied only when its glide is valid (the answer).
    bool apply_config(const MonoConfig& config) noexcept;
    // Held notes dropped, no current note, flags cleared, the voice reset.
    void reset() noexcept;
    void render(std::span<float> left, std::span<float> right) noexcept;

    bool sounds() const noexcept;
    // Sounding with an open gate.
    bool gated() const noexcept;
    bool is_key_sounding(std::uint8_t key) const noexcept;
    bool is_note_sounding(NoteId id) const noexcept;

    const MonoConfig& config() const noexcept { return config_; }
    const std::optional<HeldIdentity>& current() const noexcept { return current_; }
    bool note_changed() const noexcept { return note_changed_; }
    bool pedal() const noexcept { return pedal_; }
    const HeldNotes& held() const noexcept { return held_; }
    ModularVoice& voice() noexcept { return voice_; }
    const ModularVoice& voice() const noexcept { return voice_; }

    // The render history of another mono voice of the same program: the voice
    // state, held notes, current note, settings, pedal and note-change flag
    // (modular/host/checkpoint). A voice of another shape stops the process.
    void copy_from(const MonoModularVoice& other) noexcept;

private:
    bool add(const HeldIdentity& identity, const HeldNoteStart& note, const Expression& channel) noexcept;
    bool release(const HeldIdentity& identity, std::optional<HoldGroup> group) noexcept;
    void follow() noexcept;
    bool is_current(const HeldIdentity& identity) const noexcept { return current_ && *current_ == identity; }

    ModularVoice voice_;
    MonoConfig config_;
    std::optional<HeldIdentity> current_;
    std::optional<HeldIdentity> selection_;
    HeldNotes held_;
    bool note_changed_ = false;
    bool pedal_ = false;
};

}  // namespace orrin::synth
