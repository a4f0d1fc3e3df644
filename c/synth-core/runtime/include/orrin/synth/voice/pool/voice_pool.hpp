// The polyphonic voice allocator of every polyphonic instrument: a fixed set
// of voices and the bookkeeping beside them (last key, independent-note
// identity, start stamp, key and hold gates). It chooses which voice a note
// takes (retrigger, free voice, steal), which a note off releases, and holds
// releases for the pedal and for hold groups. Nothing allocates after
// construction; every operation is a linear scan of the voices.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/instrument/contract/events.hpp"
#include "orrin/synth/instrument/contract/transport.hpp"

namespace orrin::synth {

struct RuntimeStorageRecipe;

// What the pool needs of a voice. The operations past `render` are those of
// modular voices; other voices keep their defaults.
class PoolVoice {
public:
    virtual ~PoolVoice() = default;

    // The voice sounds: it is rendered and counted.
    virtual bool is_active() const = 0;
    // Active and not released.
    virtual bool is_held() const = 0;
    // Active and in its release, so stolen before a held voice.
    virtual bool is_releasing() const = 0;
    virtual void start(std::uint8_t key, float cents, float velocity) = 0;
    virtual void release() = 0;
    // The fast fade-out of all sound off.
    virtual void fade() = 0;
    // Adds left.size() (== right.size()) frames.
    virtual void render(std::span<float> left, std::span<float> right) = 0;

    // An independent note; the expression is already sanitised.
    virtual void start_identified(const NoteStart& note) { start(note.pitch, note.detune_cents, note.velocity); }
    virtual void set_note_expression(const Expression&) {}
    virtual void set_channel_expression(const Expression&) {}
    // The oversampling factor of the voice's program (1, 2 or 4).
    virtual std::uint32_t oversampling() const { return 1; }
    virtual void set_transport(const TransportState&) {}
    virtual void set_parameter(std::uint32_t /*node_row*/, std::uint32_t /*slot*/, float /*value*/) {}
    virtual void set_pitch_offset(double /*semitones*/) {}
};

struct VoiceGates {
    bool key_down = false;
    bool group_held = false;
    HoldGroup hold_group = 0;
};

// What `select_voice` reports.
struct VoiceReport {
    std::optional<NoteId> identity;
    bool released = false;  // the voice is not held
    std::size_t index = 0;
    std::uint8_t key = 0;
    const PoolVoice* voice = nullptr;
};

struct NewestVoice {};

// The answer to a start of an independent note: `handled` is what the
// instrument reports (for a velocity byte of 0, the key up's answer).
struct IdentifiedStart {
    bool handled = false;
    std::optional<std::size_t> voice;
};

// The transport at a voice's oversampled rate: frames and frame rate times
// `factor`; a frame product that overflows is folded into the position.
TransportState oversampled_transport(const TransportState& transport, std::uint32_t factor) noexcept;

class VoicePool {
public:
    using Voices = std::vector<std::unique_ptr<PoolVoice>>;

    VoicePool(Voices voices, bool no_same_key_reuse);
    // The modular instrument's pool: every per-voice array takes the length its
    // storage recipe reserved, and same-key reuse stays on. A recipe planned for
    // another number of voices is a defect and stops the process.
    static VoicePool with_planned_voices(const RuntimeStorageRecipe& recipe, Voices voices);

    std::size_t size() const noexcept { return voices_.size(); }
    PoolVoice& voice(std::size_t i) noexcept { return *voices_[i]; }
    const PoolVoice& voice(std::size_t i) const noexcept { return *voices_[i]; }
    std::uint8_t key(std::size_t i) const noexcept { return keys_[i]; }
    std::optional<NoteId> identity(std::size_t i) const noexcept { return identities_[i]; }
    std::uint64_t stamp(std::size_t i) const noexcept { return stamps_[i]; }
    const VoiceGates& gates(std::size_t i) const noexcept { return gates_[i]; }
    bool hold() const noexcept { return hold_; }
    bool no_same_key_reuse() const noexcept { return no_same_key_reuse_; }

    // Key notes. A velocity byte of 0 is a note off of the key.
    void note_on(std::uint8_t key, float cents, float velocity);
    std::optional<std::size_t> choose_voice(std::uint8_t key, bool allow_same_key) const;
    // Releases the newest held voice of the key (or defers it to the pedal).
    void note_off(std::uint8_t key);
    void all_notes_off();
    void all_sound_off();
    // Clears the bookkeeping; the instrument resets the voices.
    void reset();
    bool is_key_sounding(std::uint8_t key) const;
    std::size_t active_count() const;
    void render_each(std::span<float> left, std::span<float> right);
    // The five arrays: their byte sizes (overflow-checked) and one allocation each.
    dsp::StorageSize storage_usage() const;
    // The same for a pool of `voices` voices, before it exists.
    static dsp::StorageSize storage_for(std::uint64_t voices) noexcept;

    // Independent notes and holds.
    IdentifiedStart start_identified(const NoteStart& start, const std::optional<Expression>& channel);
    bool key_up(NoteId id, std::optional<HoldGroup> group);
    void lift_hold(HoldGroup group);
    bool set_note_expression(NoteId id, const Expression& e);
    bool set_channel_expression(NoteId id, const Expression& e);
    bool is_note_sounding(NoteId id) const;
    void set_hold(bool down);
    std::optional<VoiceReport> select_voice(NewestVoice) const;
    std::optional<VoiceReport> select_voice(std::size_t index) const;
    std::optional<VoiceReport> select_voice_by_id(NoteId id) const;
    // Releases every voice of the key, not only the newest.
    void release_key_all(std::uint8_t key);

    // Per-voice loops, in voice order.
    void set_transport_each(const TransportState& transport);
    void set_parameter_each(std::uint32_t node_row, std::uint32_t slot, float value);
    void set_pitch_offset_each(double semitones);

    // Checkpoints (voice/pool/checkpoint.cpp): every per-voice array as long
    // as the voice list on both sides, and equally long across them.
    bool same_bookkeeping_shape(const VoicePool& other) const noexcept;
    // The per-voice arrays, the stamp counter and both flags; the voices
    // themselves are copied by their owner. Unequal shapes stop the process.
    void copy_bookkeeping_from(const VoicePool& other) noexcept;

private:
    // Takes `voices` by reference so that the caller may read its size first.
    VoicePool(std::size_t length, Voices&& voices, bool no_same_key_reuse);

    static dsp::StorageSize arrays_storage(const std::array<std::uint64_t, 5>& lengths) noexcept;
    void begin_start(std::size_t i, std::uint8_t key, std::optional<NoteId> id);
    std::optional<std::size_t> sounding_voice_of(NoteId id) const;
    VoiceReport report(std::size_t i) const;

    Voices voices_;
    std::vector<std::uint8_t> keys_;
    std::vector<std::optional<NoteId>> identities_;
    std::vector<std::uint64_t> stamps_;
    std::vector<VoiceGates> gates_;
    std::uint64_t stamp_counter_ = 0;
    bool no_same_key_reuse_ = false;
    bool hold_ = false;
};

}  // namespace orrin::synth
