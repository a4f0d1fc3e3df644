/*
 * Holds the session clock, and validates and applies MIDI routing. With audio stopped, a clock
 * change takes effect at once; with audio running it waits in pending_ until claim hands it out
 * and complete reports the outcome, or cancel_pending drops it. One change can wait at a time.
 * MusicalSettings does no locking of its own, so the session guards it with the lock around its
 * shared slot.
 */
#include "orrin/service/playback/session/musical.hpp"

#include <cmath>

namespace orrin::service {

std::optional<std::string_view> musical_time_error(const MusicalTime& change) noexcept {
    constexpr double kLargestPosition = 9007199254740992.0;  // 2^53: integers stay exact
    // The negated comparison also refuses NaN, which a plain "greater than" test would let
    // through.
    if (change.position && !(std::fabs(*change.position) <= kLargestPosition)) {
        return "quarter-note position outside the supported finite range";
    }
    // Written so that NaN fails both comparisons.
    if (change.tempo && !(*change.tempo > 0.0 && *change.tempo <= 1'000'000.0)) {
        return "tempo must be finite and in (0, 1000000] BPM";
    }
    return std::nullopt;
}

Status<std::string> MusicalSettings::request_change(std::uint64_t request_id, const MusicalTime& change,
                                                    bool audio_running) {
    if (const auto refusal = musical_time_error(change)) return fail(std::string(*refusal));
    if (pending_) return fail(std::string("Waiting for the previous clock change"));
    // Cleared after both refusals, so a refused request leaves the last message in place.
    clock_.message.reset();
    if (audio_running) {
        pending_ = change;
        pending_id_ = request_id;
        unclaimed_ = true;
        clock_.awaiting = true;
        return {};
    }
    apply(request_id, change, std::nullopt);
    return {};
}

// Position and tempo change when given, but running is overwritten every time: a change carrying
// just a tempo of 90 keeps the position and still sets running.
void MusicalSettings::apply(std::uint64_t request_id, const MusicalTime& change, std::optional<std::uint64_t> frame) {
    if (change.position) clock_.time.position = change.position;
    if (change.tempo) clock_.time.tempo = change.tempo;
    clock_.time.running = change.running;
    clock_.request_id = request_id;
    clock_.applied_frame = frame;
    clock_.message.reset();
}

void MusicalSettings::complete(const ClockCompletion& completion) {
    // A completion for a cancelled or different request is dropped here, so a late answer cannot
    // overwrite newer clock state.
    if (!pending_ || pending_id_ != completion.request_id) return;
    pending_.reset();
    unclaimed_ = false;
    clock_.awaiting = false;
    if (const auto* applied = std::get_if<MusicalTime>(&completion.outcome)) {
        apply(completion.request_id, *applied, completion.frame);
    } else {
        clock_.request_id = completion.request_id;
        clock_.message = std::get<std::string>(completion.outcome);
    }
}

void MusicalSettings::cancel_pending() {
    if (!pending_) return;
    pending_.reset();
    unclaimed_ = false;
    clock_.awaiting = false;
    clock_.request_id = pending_id_;
    clock_.message = std::string(kStoppedBeforeClockChange);
}

std::optional<std::pair<MusicalTime, std::uint64_t>> MusicalSettings::claim() {
    if (!pending_ || !unclaimed_) return std::nullopt;
    unclaimed_ = false;
    return std::pair{*pending_, pending_id_};
}

Result<MpeLayout, std::string> validate_midi_routing(const MidiRouting& routing) {
    const auto [mode, first, second] = routing;
    if (mode == 0) return MpeLayout{};
    if (mode == 1) {
        // The channel byte is zero-based: 15 is channel 16, and 16 is refused.
        if (first >= 16) return fail(std::string("MIDI channel must be between 1 and 16"));
        return MpeLayout{1, 1, 0};
    }
    // One zone alone may have up to 15 members, but two zones together at most 14: 7 and 7 pass, 8
    // and 7 are refused.
    if (first > 15 || second > 15 || (first != 0 && second != 0 && first + second >= 15)) {
        return fail("invalid MPE member counts: lower " + std::to_string(first) + ", upper " + std::to_string(second));
    }
    return MpeLayout{1, first, second};
}

std::optional<midi::ChannelMessage> route_channel_message(const MidiRouting& routing, midi::ChannelMessage message) {
    using midi::ChannelKind;
    if (routing[0] == 0) return std::nullopt;
    if (routing[0] != 1) return message;
    // In single-channel mode, messages from other channels are dropped and accepted ones are
    // rebuilt on channel 0.
    if (message.channel() != routing[1]) return std::nullopt;
    switch (message.kind()) {
        case ChannelKind::NoteOff:
        case ChannelKind::NoteOn:
        case ChannelKind::ChannelPressure:
            return midi::ChannelMessage::make(message.kind(), 0, message.first(), message.second());
        case ChannelKind::PitchBend: {
            const std::uint16_t bend = message.bend();
            // Splits the 14-bit bend into 7-bit halves, low first: 8192 gives 0 and 64.
            return midi::ChannelMessage::make(ChannelKind::PitchBend, 0, static_cast<std::uint8_t>(bend & 0x7F),
                                              static_cast<std::uint8_t>(bend >> 7));
        }
        case ChannelKind::ControlChange:
            switch (message.first()) {
                case 1:
                case 64:
                case 74:
                case 120:
                case 121:
                case 123:
                    return midi::ChannelMessage::make(ChannelKind::ControlChange, 0, message.first(), message.second());
                default: return std::nullopt;
            }
        case ChannelKind::PolyPressure:
        case ChannelKind::ProgramChange:
        case ChannelKind::NotChannel: break;
    }
    return std::nullopt;
}

}  // namespace orrin::service
