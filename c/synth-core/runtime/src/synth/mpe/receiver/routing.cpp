/*
 * Turns MPE channel messages into note starts and track commands. A note-on comes back from route
 * as an MpeStart; the caller tries to start the note and must then report the outcome to settle,
 * which records it in a slot so that later releases and expression changes find it. Other effects
 * go straight out through deliver. Roles follow from the current member counts, and a history per
 * channel and key counts the note-offs still expected from notes that never started, so these do
 * not end another note.
 */
#include "orrin/synth/mpe/receiver/routing.hpp"

#include <algorithm>

#include "orrin/synth/instrument/contract/velocity.hpp"

namespace orrin::synth {

namespace {

// Serials must stay below 2^56 because the top byte of a note id holds the input number.
constexpr std::uint64_t kSerialLimit = std::uint64_t{1} << 56;

// The channels of a zone under the given counts, manager included.
bool in_zone(std::uint8_t channel, MpeZone zone, std::uint8_t lower, std::uint8_t upper) noexcept {
    return zone_of(mpe_channel_role(channel, lower, upper)) == zone;
}

}  // namespace

MpeReceiver::MpeReceiver(const MpeInputConfig& config, std::size_t history_size)
    : notes_(history_size), config_(config) {
    reset();
}

// Returns to the configured layout and clears notes, controllers and counters. The serial counter
// and the exhausted flag are left alone, so ids handed out before a reset are not used again.
void MpeReceiver::reset() noexcept {
    // The member counts come first because role, used below to choose each channel's rest state,
    // reads them.
    lower_members_ = config_.lower_members;
    upper_members_ = config_.upper_members;
    notes_.clear();
    selections_.fill(ParameterSelection{});
    bend_ranges_ = {2, 48, 2, 48};
    for (std::uint8_t c = 0; c < 16; ++c) channels_[c] = MpeChannelState::rest(is_member(role(c)));
    dropped_notes_ = 0;
    unmatched_releases_ = 0;
}

MpeRole MpeReceiver::role(std::uint8_t channel) const noexcept {
    return mpe_channel_role(channel, lower_members_, upper_members_);
}

std::uint8_t MpeReceiver::track_of(MpeZone zone) const noexcept {
    return zone == MpeZone::Lower ? config_.lower_track : config_.upper_track;
}

std::uint8_t MpeReceiver::range_of(MpeRole r) const noexcept {
    switch (r) {
        case MpeRole::LowerManager: return bend_ranges_[LowerManager];
        case MpeRole::LowerMember: return bend_ranges_[LowerMember];
        case MpeRole::UpperManager: return bend_ranges_[UpperManager];
        case MpeRole::UpperMember: return bend_ranges_[UpperMember];
        case MpeRole::None: break;
    }
    return 0;
}

// Returns a value only for a note-on that should sound; the caller must pass it to settle.
// Anything else is handled here or ignored, and yields nullopt.
std::optional<MpeStart> MpeReceiver::route(midi::ChannelMessage message, MpeDeliver deliver) {
    using midi::ChannelKind;
    if (message.kind() > ChannelKind::PitchBend || !midi::ChannelMessage::is_valid(message)) return std::nullopt;
    const std::uint8_t channel = message.channel();
    const std::uint8_t first = message.first();
    const std::uint8_t second = message.second();

    // Parameter selection and data entry are handled before the role check, so they also work on
    // channels outside any zone. Otherwise a zone that is switched off could never be configured
    // on again.
    if (message.kind() == ChannelKind::ControlChange) {
        ParameterSelection& selection = selections_[channel];
        switch (first) {
            case 98:
            // Choosing a non-registered parameter cancels the selection, so that a following data
            // entry does not change a bend range or a zone by mistake.
            case 99: selection.registered = false; return std::nullopt;
            case 100:
                selection.lsb = second;
                selection.registered = true;
                return std::nullopt;
            case 101:
                selection.msb = second;
                selection.registered = true;
                return std::nullopt;
            case 6:
                // Registered parameter 0 is the pitch bend range and 6 the MPE configuration,
                // whose value is the number of member channels. Data entry for any other parameter
                // is dropped.
                if (!selection.registered || selection.msb != 0) return std::nullopt;
                if (selection.lsb == 0) set_bend_range(channel, second, deliver);
                if (selection.lsb == 6) configure(channel, second, deliver);
                return std::nullopt;
            default: break;
        }
    }

    const MpeRole r = role(channel);
    if (r == MpeRole::None) return std::nullopt;
    switch (message.kind()) {
        case ChannelKind::NoteOff: release(channel, first, deliver); return std::nullopt;
        case ChannelKind::NoteOn: {
            const float velocity = static_cast<float>(second) / 127.0f;
            // MIDI lets a note-on with zero velocity end a note, so velocities that count as a
            // release take the note-off path and its bookkeeping.
            if (!is_release_velocity(velocity)) return start(channel, first, velocity, r);
            release(channel, first, deliver);
            return std::nullopt;
        }
        case ChannelKind::ChannelPressure:
            channels_[channel].pressure = first;
            send_expression(channel, deliver);
            return std::nullopt;
        case ChannelKind::PitchBend:
            channels_[channel].bend = message.bend();
            send_expression(channel, deliver);
            return std::nullopt;
        // Leaves this switch for the controller switch below.
        case ChannelKind::ControlChange: break;
        default: return std::nullopt;
    }
    switch (first) {
        case 74:
            channels_[channel].timbre = second;
            send_expression(channel, deliver);
            return std::nullopt;
        case 1:
            // Mod wheel, sustain and controller reset act on a whole zone, so they are ignored on
            // member channels.
            if (!is_manager(r)) return std::nullopt;
            channels_[channel].mod_wheel = second;
            send_expression(channel, deliver);
            return std::nullopt;
        case 64:
            if (!is_manager(r)) return std::nullopt;
            // Values 0 to 63 lift the pedal, 64 to 127 press it.
            deliver({track_of(zone_of(r)), note_command::SustainPedal{second >= 64}});
            return std::nullopt;
        case 121:
            if (is_manager(r)) reset_controllers(zone_of(r), deliver);
            return std::nullopt;
        case 123: all_notes_off(channel, r, deliver); return std::nullopt;
        default: return std::nullopt;
    }
}

// Records a note that will not sound. Its note-off will still arrive, so the key owes one release
// that release() later swallows.
void MpeReceiver::drop(std::uint8_t channel, std::uint8_t key) noexcept {
    dropped_notes_ = saturating_increment(dropped_notes_);
    std::uint64_t& owed = notes_.history(channel, key);
    owed = saturating_increment(owed);
}

// Only prepares the note: no slot is taken until settle. Notes on a manager channel start with a
// neutral expression, since that channel's controls reach the whole track as MpeControls; member
// notes start from their channel's current state.
std::optional<MpeStart> MpeReceiver::start(std::uint8_t channel, std::uint8_t key, float velocity, MpeRole r) {
    // Once set, the flag survives reset, so from then on note-ons are dropped instead of reusing
    // an id.
    if (identifiers_exhausted_ || next_serial_ >= kSerialLimit) {
        identifiers_exhausted_ = true;
        drop(channel, key);
        return std::nullopt;
    }
    // At the maximum, release ignores the key's note-offs, so a note started now could not be
    // ended by one.
    if (notes_.history(channel, key) == kMpeCounterMax) {
        drop(channel, key);
        return std::nullopt;
    }
    // For input 1 and serial 5 the id is 0x8100000000000005.
    const NoteId id = (std::uint64_t{0x80u | config_.input} << 56) | next_serial_;
    ++next_serial_;
    const MpeZone zone = zone_of(r);
    return MpeStart{
        .track = track_of(zone),
        .note = {.id = id,
                 .pitch = key,
                 .detune_cents = 0.0f,
                 .velocity = velocity,
                 .expression = is_manager(r) ? Expression{} : mpe_channel_expression(channels_[channel], range_of(r))},
        .channel = channel,
        .key = key,
        .zone = zone,
    };
}

// Second half of a note start. A refused note is only booked as dropped; an admitted one gets a
// slot, without which its note-off could not be matched.
void MpeReceiver::settle(const MpeStart& start, bool admitted, MpeSounding sounding, MpeDeliver deliver) {
    if (!admitted) {
        drop(start.channel, start.key);
        return;
    }
    // Free the slots of notes that ended on their own (a one-shot decayed, the
    // instrument stole the voice). Each is asked about its own note.
    for (std::size_t i = 0; i < kMpeNoteSlots; ++i) {
        const MpeNoteSlot& slot = notes_.slots()[i];
        if (slot.in_use() && !sounding(slot.track, slot.id)) notes_.reclaim(i);
    }
    const auto free = notes_.first_free();
    // With no slot left, the new note could not be tracked, so both tracks are silenced and the
    // receiver starts over. The drop has to follow the reset, which would otherwise wipe the count
    // and the owed release.
    if (!free) {
        deliver({config_.lower_track, note_command::AllSoundOff{}});
        deliver({config_.upper_track, note_command::AllSoundOff{}});
        reset();
        drop(start.channel, start.key);
        return;
    }
    // Releases owed from earlier dropped notes move into the slot. Say one note was dropped and
    // the next one started: the slot takes 1 and the history goes to 0. The first note-off then
    // ends the sounding note and puts the 1 back, and the second is swallowed. The slot must be
    // written before owed is cleared, since owed refers to the history entry itself.
    std::uint64_t& owed = notes_.history(start.channel, start.key);
    notes_.slots()[*free] = MpeNoteSlot{start.note.id, owed, start.track, start.channel, start.key, start.zone};
    owed = 0;
}

// Swallows an owed release if there is one, else ends the oldest note on that channel and key.
void MpeReceiver::release(std::uint8_t channel, std::uint8_t key, MpeDeliver deliver) {
    std::uint64_t& owed = notes_.history(channel, key);
    // A saturated count is no longer exact, so the key stays ignored until its history is cleared.
    if (owed == kMpeCounterMax) return;
    if (owed > 0) {
        --owed;
        return;
    }
    const auto oldest = notes_.oldest(channel, key);
    if (!oldest) {
        unmatched_releases_ = saturating_increment(unmatched_releases_);
        return;
    }
    // Copied because the slot is emptied before its track, id and pending count are used. The
    // history is 0 at this point, so taking over the pending count loses nothing.
    const MpeNoteSlot slot = notes_.slots()[*oldest];
    notes_.slots()[*oldest] = MpeNoteSlot{};
    owed = slot.pending_releases;
    deliver({slot.track, identified::Off{slot.id}});
}

void MpeReceiver::set_bend_range(std::uint8_t channel, std::uint8_t value, MpeDeliver deliver) {
    const MpeRole r = role(channel);
    // Ranges run from 0 to 96 semitones; larger values leave the old range in place.
    if (value > 96 || r == MpeRole::None) return;
    switch (r) {
        case MpeRole::LowerManager: bend_ranges_[LowerManager] = value; break;
        case MpeRole::UpperManager: bend_ranges_[UpperManager] = value; break;
        case MpeRole::LowerMember: bend_ranges_[LowerMember] = value; break;
        case MpeRole::UpperMember: bend_ranges_[UpperMember] = value; break;
        case MpeRole::None: return;
    }
    if (is_manager(r)) {
        send_expression(channel, deliver);
        return;
    }
    // Members of a zone share one range, so setting it on one channel changes the bend of notes on
    // all of them.
    for (std::uint8_t c = 0; c < 16; ++c) {
        const MpeRole other = role(c);
        if (is_member(other) && zone_of(other) == zone_of(r)) send_expression(c, deliver);
    }
}

// Resizes the zone managed by channel 0 or 15; a count of 0 switches it off. The zone addressed is
// rebuilt even if its size stays the same, the other one only if it has to shrink.
void MpeReceiver::configure(std::uint8_t channel, std::uint8_t members, MpeDeliver deliver) {
    if ((channel != 0 && channel != 15) || members >= 16) return;
    const std::uint8_t old_lower = lower_members_;
    const std::uint8_t old_upper = upper_members_;
    // Two of the 16 channels are managers, which leaves 14 members to share. If channel 0 asks for
    // 10 while the upper zone has 7, room is 4 and the upper zone shrinks to 4.
    const auto room = static_cast<std::uint8_t>(members >= 14 ? 0 : 14 - members);
    std::uint8_t lower = old_lower;
    std::uint8_t upper = old_upper;
    if (channel == 0) {
        lower = members;
        if (members != 0 && old_upper != 0) upper = std::min(old_upper, room);
    } else {
        upper = members;
        if (members != 0 && old_lower != 0) lower = std::min(old_lower, room);
    }
    const bool rebuild_lower = channel == 0 || lower != old_lower;
    const bool rebuild_upper = channel == 15 || upper != old_upper;

    // Set before the rebuilds, which compare the old layout passed in with the current one.
    lower_members_ = lower;
    upper_members_ = upper;
    if (rebuild_lower) rebuild(MpeZone::Lower, old_lower, old_upper, deliver);
    if (rebuild_upper) rebuild(MpeZone::Upper, old_lower, old_upper, deliver);

    for (std::uint8_t c = 0; c < 16; ++c) {
        const MpeRole now = role(c);
        // Channels that keep their role also keep their controller values.
        if (now != mpe_channel_role(c, old_lower, old_upper)) channels_[c] = MpeChannelState::rest(is_member(now));
    }
    // Runs after the channels were put to rest, so the controls sent match the new state. A zone
    // without members has no manager to read from and gets neutral controls.
    for (const MpeZone zone : {MpeZone::Lower, MpeZone::Upper}) {
        if (zone == MpeZone::Lower ? !rebuild_lower : !rebuild_upper) continue;
        const std::uint8_t members_now = zone == MpeZone::Lower ? lower_members_ : upper_members_;
        const std::uint8_t manager = zone == MpeZone::Lower ? 0 : 15;
        const Expression controls =
            members_now == 0 ? Expression{} : mpe_channel_expression(channels_[manager], range_of(role(manager)));
        deliver({track_of(zone), MpeControls{controls}});
    }
}

// Silences a zone whose layout changed; its notes are gone without releases.
void MpeReceiver::rebuild(MpeZone zone, std::uint8_t old_lower, std::uint8_t old_upper, MpeDeliver deliver) {
    // One command silences the track, so the slots can be emptied without an Off for each note.
    deliver({track_of(zone), note_command::AllSoundOff{}});
    for (MpeNoteSlot& slot : notes_.slots()) {
        if (slot.zone == zone) slot = MpeNoteSlot{};
    }
    const bool lower = zone == MpeZone::Lower;
    bend_ranges_[lower ? LowerManager : UpperManager] = 2;
    bend_ranges_[lower ? LowerMember : UpperMember] = 48;
    // Covers channels that left the zone as well as those that joined. A count left over from the
    // old layout would swallow note-offs of new notes.
    for (std::uint8_t c = 0; c < 16; ++c) {
        if (in_zone(c, zone, old_lower, old_upper) || in_zone(c, zone, lower_members_, upper_members_)) {
            notes_.clear_history_row(c);
        }
    }
}

// A manager's values go out once for the whole track; a member's go to each note held on that
// channel, and to none if it is silent. In that case the stored state still shapes the next note
// through start.
void MpeReceiver::send_expression(std::uint8_t channel, MpeDeliver deliver) {
    const MpeRole r = role(channel);
    if (r == MpeRole::None) return;
    const Expression value = mpe_channel_expression(channels_[channel], range_of(r));
    if (is_manager(r)) {
        deliver({track_of(zone_of(r)), MpeControls{value}});
        return;
    }
    for (const MpeNoteSlot& slot : notes_.slots()) {
        if (slot.in_use() && slot.channel == channel) {
            deliver({slot.track, identified::NoteExpression{slot.id, value}});
        }
    }
}

// The state is put to rest before sending, so that sounding notes hear the reset values. Bend
// ranges are not touched.
void MpeReceiver::reset_channel(std::uint8_t channel, MpeRole r, MpeDeliver deliver) {
    selections_[channel] = ParameterSelection{};
    channels_[channel] = MpeChannelState::rest(is_member(r));
    send_expression(channel, deliver);
}

void MpeReceiver::reset_controllers(MpeZone zone, MpeDeliver deliver) {
    deliver({track_of(zone), note_command::SustainPedal{false}});
    if (zone == MpeZone::Lower && lower_members_ != 0) {
        for (std::uint8_t c = 0; c <= lower_members_; ++c) reset_channel(c, role(c), deliver);
    }
    if (zone == MpeZone::Upper && upper_members_ != 0) {
        // With 3 upper members the loop runs from channel 12 to 15, manager included.
        for (auto c = static_cast<std::uint8_t>(15 - upper_members_); c <= 15; ++c) reset_channel(c, role(c), deliver);
    }
}

void MpeReceiver::all_notes_off(std::uint8_t channel, MpeRole r, MpeDeliver deliver) {
    const MpeZone zone = zone_of(r);
    const bool manager = is_manager(r);
    for (MpeNoteSlot& slot : notes_.slots()) {
        // On a manager channel this ends the notes of the whole zone, on a member channel only its
        // own.
        if (!slot.in_use() || (manager ? slot.zone != zone : slot.channel != channel)) continue;
        // Saved first, because clearing the slot erases them.
        const NoteId id = slot.id;
        const std::uint8_t track = slot.track;
        slot = MpeNoteSlot{};
        deliver({track, identified::Off{id}});
    }
    // Owed releases are forgotten too. Note-offs that still arrive for the ended notes find
    // neither a slot nor a debt and count as unmatched.
    if (!manager) {
        notes_.clear_history_row(channel);
        return;
    }
    for (std::uint8_t c = 0; c < 16; ++c) {
        if (zone_of(role(c)) == zone) notes_.clear_history_row(c);
    }
}

// Silences both tracks and neutralises their controls before forgetting the notes. Zone sizes go
// back to the configuration, undoing changes made by messages.
void MpeReceiver::reset_input(MpeDeliver deliver) {
    for (const std::uint8_t track : {config_.lower_track, config_.upper_track}) {
        deliver({track, note_command::AllSoundOff{}});
        deliver({track, MpeControls{Expression{}}});
    }
    reset();
}

// The dropped and unmatched counts run from the last reset, including one forced by settle when
// the slots ran out; the exhausted flag covers the receiver's whole life.
MpeStatus MpeReceiver::status() const noexcept {
    return MpeStatus{
        .dropped_notes = dropped_notes_,
        .unmatched_releases = unmatched_releases_,
        .lower_members = lower_members_,
        .upper_members = upper_members_,
        .lower_member_bend_range = bend_ranges_[LowerMember],
        .upper_member_bend_range = bend_ranges_[UpperMember],
        .lower_manager_bend_range = bend_ranges_[LowerManager],
        .upper_manager_bend_range = bend_ranges_[UpperManager],
        .active_notes = notes_.active(),
        .identifiers_exhausted = identifiers_exhausted_,
    };
}

}  // namespace orrin::synth
