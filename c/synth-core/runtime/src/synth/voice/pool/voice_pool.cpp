/*
 * Shares a fixed set of voices among incoming notes. Parallel arrays, indexed like voices_, record
 * each voice's key, optional note id, start stamp and gates. A start runs choose_voice(), then
 * begin_start() to write the records, then the voice's own start. A release finds its voice by key
 * or by id, marks the key as up, and lets go of the voice unless the pedal (hold_) or a hold group
 * keeps it. Records outlive the sound, so lookups also ask the voice whether it is active or held.
 */
#include "orrin/synth/voice/pool/voice_pool.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/instrument/contract/velocity.hpp"
#include "orrin/synth/modular/storage/plan.hpp"

namespace orrin::synth {

// The target constructor takes the voices by rvalue reference, so nothing is moved while the
// arguments are evaluated and size() sees the full list in whichever order they run.
VoicePool::VoicePool(Voices voices, bool no_same_key_reuse)
    : VoicePool(voices.size(), std::move(voices), no_same_key_reuse) {}

VoicePool::VoicePool(std::size_t length, Voices&& voices, bool no_same_key_reuse)
    : voices_(std::move(voices)),
      keys_(length, 0),
      identities_(length),
      stamps_(length, 0),
      gates_(length),
      no_same_key_reuse_(no_same_key_reuse) {}

VoicePool VoicePool::with_planned_voices(const RuntimeStorageRecipe& recipe, Voices voices) {
    check(recipe.voice_count == voices.size(), "voice pool matches its storage plan");
    return VoicePool(static_cast<std::size_t>(recipe.voice_count), std::move(voices), false);
}

// Prefers, in order, the newest voice already playing this key, the idle voice started longest
// ago, the oldest releasing voice, and last the oldest sounding one, which is then taken over.
// With stamps 5 (held), 3 (releasing) and 4 (releasing) and no match on the key, the second voice
// is chosen. The result is empty only for a pool without voices.
std::optional<std::size_t> VoicePool::choose_voice(std::uint8_t key, bool allow_same_key) const {
    std::optional<std::size_t> same, idle, releasing, oldest;
    const auto older = [&](const std::optional<std::size_t>& best, std::size_t i) {
        // Strictly less, so equal stamps go to the lowest index: in a new pool, where they are all
        // 0, voice 0 comes first.
        return !best || stamps_[i] < stamps_[*best];
    };
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        const PoolVoice& v = *voices_[i];
        if (!v.is_active()) {
            if (older(idle, i)) idle = i;
            continue;
        }
        // Voices with a note id are left out, so a plain key press never takes over an independent
        // note by matching its key.
        if (allow_same_key && !identities_[i] && keys_[i] == key && (!same || stamps_[i] > stamps_[*same])) same = i;
        if (v.is_releasing() && older(releasing, i)) releasing = i;
        if (older(oldest, i)) oldest = i;
    }
    if (same) return same;
    if (idle) return idle;
    if (releasing) return releasing;
    return oldest;
}

void VoicePool::begin_start(std::size_t i, std::uint8_t key, std::optional<NoteId> id) {
    // Incremented before use, so a started voice has a stamp of at least 1 and 0 marks one not
    // used since construction or reset.
    stamp_counter_ += 1;
    stamps_[i] = stamp_counter_;
    keys_[i] = key;
    identities_[i] = id;
    gates_[i].key_down = true;
    gates_[i].group_held = false;
}

void VoicePool::note_on(std::uint8_t key, float cents, float velocity) {
    if (is_release_velocity(velocity)) {
        note_off(key);
        return;
    }
    const auto i = choose_voice(key, !no_same_key_reuse_);
    if (!i) return;
    begin_start(*i, key, std::nullopt);
    voices_[*i]->start(key, cents, velocity);
}

// Ends one press at a time, the newest first. Voices whose key is already up are skipped, so if a
// key sounds on two voices, two note-offs are needed to let go of both.
void VoicePool::note_off(std::uint8_t key) {
    std::optional<std::size_t> newest;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        if (identities_[i] || keys_[i] != key || !gates_[i].key_down || !voices_[i]->is_held()) continue;
        if (!newest || stamps_[i] > stamps_[*newest]) newest = i;
    }
    if (!newest) return;
    gates_[*newest].key_down = false;
    gates_[*newest].group_held = false;
    // With the pedal down only the gates change; set_hold(false) releases the voice later.
    if (!hold_) voices_[*newest]->release();
}

void VoicePool::all_notes_off() {
    std::fill(gates_.begin(), gates_.end(), VoiceGates{});
    // Clearing the pedal along with the gates lets held voices go now, even if they were
    // sustained.
    hold_ = false;
    for (auto& v : voices_) {
        if (v->is_held()) v->release();
    }
}

void VoicePool::all_sound_off() {
    std::fill(gates_.begin(), gates_.end(), VoiceGates{});
    hold_ = false;
    for (auto& v : voices_) {
        // Fades releasing voices too, whereas all_notes_off() leaves their tails to finish.
        if (v->is_active()) v->fade();
    }
}

// Clears the records only and doesn't touch the voices, so the owner must reset them as well.
// no_same_key_reuse_ is a setting and stays.
void VoicePool::reset() {
    stamp_counter_ = 0;
    std::fill(keys_.begin(), keys_.end(), 0);
    std::fill(identities_.begin(), identities_.end(), std::nullopt);
    std::fill(stamps_.begin(), stamps_.end(), 0);
    std::fill(gates_.begin(), gates_.end(), VoiceGates{});
    hold_ = false;
}

bool VoicePool::is_key_sounding(std::uint8_t key) const {
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        if (!identities_[i] && keys_[i] == key && voices_[i]->is_active()) return true;
    }
    return false;
}

std::size_t VoicePool::active_count() const {
    return static_cast<std::size_t>(
        std::count_if(voices_.begin(), voices_.end(), [](const auto& v) { return v->is_active(); }));
}

void VoicePool::render_each(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    for (auto& v : voices_) {
        if (v->is_active()) v->render(left.first(n), right.first(n));
    }
}

dsp::StorageSize VoicePool::storage_usage() const {
    // Each array by its own length: a planned pool reserves what its recipe says.
    return arrays_storage({voices_.size(), keys_.size(), identities_.size(), stamps_.size(), gates_.size()});
}

// Gives the figure that storage_usage() reports for a pool of this many voices, without building
// one.
dsp::StorageSize VoicePool::storage_for(std::uint64_t voices) noexcept {
    return arrays_storage({voices, voices, voices, voices, voices});
}

// The lengths must come in the order of `sizes`. A non-empty array counts as one allocation and an
// empty one as none, and the byte total stops at the maximum instead of wrapping round.
dsp::StorageSize VoicePool::arrays_storage(const std::array<std::uint64_t, 5>& lengths) noexcept {
    const std::uint64_t sizes[] = {sizeof(Voices::value_type), sizeof(std::uint8_t), sizeof(std::optional<NoteId>),
                                   sizeof(std::uint64_t), sizeof(VoiceGates)};
    dsp::StorageSize usage;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        usage.bytes = saturating_add(usage.bytes, saturating_mul(lengths[i], sizes[i]));
        if (lengths[i] != 0) usage.allocations += 1;
    }
    return usage;
}

// Independent notes and holds.

std::optional<std::size_t> VoicePool::sounding_voice_of(NoteId id) const {
    // Every note event searches the whole pool: the identities are compared
    // through a pointer and by value (under the sanitizers the optional's
    // comparison by reference costs each voice a call).
    const std::optional<NoteId>* const identities = identities_.data();
    const std::size_t count = voices_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<NoteId>& identity = identities[i];
        // An ended note leaves its id behind, so the id alone doesn't prove that the note still
        // sounds.
        if (identity.has_value() && *identity == id && voices_[i]->is_active()) return i;
    }
    return std::nullopt;
}

IdentifiedStart VoicePool::start_identified(const NoteStart& start, const std::optional<Expression>& channel) {
    // A release velocity acts as a key-up for the same id, and no voice is started.
    if (is_release_velocity(start.velocity)) return {key_up(start.id, std::nullopt), std::nullopt};
    if (sounding_voice_of(start.id)) return {};
    // With same-key reuse off the key plays no part in the choice, so two independent notes of
    // equal pitch get separate voices while idle ones remain.
    const auto i = choose_voice(start.pitch, false);
    if (!i) return {};
    begin_start(*i, std::min<std::uint8_t>(start.pitch, 127), start.id);
    NoteStart sanitised = start;
    sanitised.expression = sanitize_expression(start.expression);
    PoolVoice& v = *voices_[*i];
    v.start_identified(sanitised);
    // Sent after the start, and only if the voice did become active.
    if (channel && v.is_active()) v.set_channel_expression(sanitize_expression(*channel));
    return {true, i};
}

// Returns true whenever the id still sounds, also for a voice that is already releasing. Only the
// first key-up sets the hold group; a later one finds key_down false and changes nothing.
bool VoicePool::key_up(NoteId id, std::optional<HoldGroup> group) {
    const auto i = sounding_voice_of(id);
    if (!i) return false;
    PoolVoice& v = *voices_[*i];
    if (!v.is_held()) return true;
    VoiceGates& g = gates_[*i];
    if (g.key_down) {
        g.key_down = false;
        g.group_held = group.has_value();
        g.hold_group = group.value_or(0);
        if (!g.group_held && !hold_) v.release();
    }
    return true;
}

void VoicePool::lift_hold(HoldGroup group) {
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        VoiceGates& g = gates_[i];
        if (!g.group_held || g.hold_group != group) continue;
        // The mark goes even when the pedal still keeps the voice, so that lifting the pedal can
        // release it.
        g.group_held = false;
        if (!hold_ && !g.key_down && voices_[i]->is_held()) voices_[i]->release();
    }
}

bool VoicePool::set_note_expression(NoteId id, const Expression& e) {
    const auto i = sounding_voice_of(id);
    if (!i) return false;
    voices_[*i]->set_note_expression(sanitize_expression(e));
    return true;
}

bool VoicePool::set_channel_expression(NoteId id, const Expression& e) {
    const auto i = sounding_voice_of(id);
    if (!i) return false;
    voices_[*i]->set_channel_expression(sanitize_expression(e));
    return true;
}

bool VoicePool::is_note_sounding(NoteId id) const { return sounding_voice_of(id).has_value(); }

void VoicePool::set_hold(bool down) {
    if (down == hold_) return;
    hold_ = down;
    if (down) return;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        // Voices kept by a hold group stay on until lift_hold() names their group.
        if (!gates_[i].key_down && !gates_[i].group_held && voices_[i]->is_held()) voices_[i]->release();
    }
}

VoiceReport VoicePool::report(std::size_t i) const {
    // Callers pass the index of an active voice, for which "not held" means releasing. The pointer
    // is borrowed from the pool.
    return VoiceReport{identities_[i], !voices_[i]->is_held(), i, keys_[i], voices_[i].get()};
}

std::optional<VoiceReport> VoicePool::select_voice(NewestVoice) const {
    std::optional<std::size_t> newest;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        if (voices_[i]->is_active() && (!newest || stamps_[i] >= stamps_[*newest])) newest = i;
    }
    if (!newest) return std::nullopt;
    return report(*newest);
}

std::optional<VoiceReport> VoicePool::select_voice(std::size_t index) const {
    // The range test comes first, so an index past the end returns nothing instead of reading
    // outside the array.
    if (index >= voices_.size() || !voices_[index]->is_active()) return std::nullopt;
    return report(index);
}

std::optional<VoiceReport> VoicePool::select_voice_by_id(NoteId id) const {
    const auto i = sounding_voice_of(id);
    if (!i) return std::nullopt;
    return report(*i);
}

// Unlike note_off(), which ends only the newest press, this lets go of each voice whose key is
// down on this key. Independent notes are left alone.
void VoicePool::release_key_all(std::uint8_t key) {
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        if (identities_[i] || keys_[i] != key || !gates_[i].key_down || !voices_[i]->is_held()) continue;
        gates_[i].key_down = false;
        gates_[i].group_held = false;
        if (!hold_) voices_[i]->release();
    }
}

// Per-voice loops.

TransportState oversampled_transport(const TransportState& transport, std::uint32_t factor) noexcept {
    // Restates the transport in a voice's own frames: 1000 frames at 48000 Hz with a factor of 4
    // become 4000 frames at 192000 Hz, the same moment in time.
    TransportState own = transport;
    unsigned __int128 frames = 0;
    if (__builtin_mul_overflow(transport.frame_counter, static_cast<unsigned __int128>(factor), &frames)) {
        own.frame_counter = 0;
        // If the scaled count doesn't fit in 128 bits, counting restarts at 0 and the position is
        // taken from the unscaled transport's beat().
        own.position = transport.beat();
    } else {
        own.frame_counter = frames;
    }
    own.frame_rate = transport.frame_rate * factor;
    return own;
}

void VoicePool::set_transport_each(const TransportState& transport) {
    // Scaled separately for each voice, since the factor comes from the voice itself.
    for (auto& v : voices_) v->set_transport(oversampled_transport(transport, v->oversampling()));
}

void VoicePool::set_parameter_each(std::uint32_t node_row, std::uint32_t slot, float value) {
    for (auto& v : voices_) v->set_parameter(node_row, slot, value);
}

void VoicePool::set_pitch_offset_each(double semitones) {
    for (auto& v : voices_) v->set_pitch_offset(semitones);
}

}  // namespace orrin::synth
