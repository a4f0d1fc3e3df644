/*
 * Feeds MIDI messages to an MPE receiver and checks the note commands and expression values it
 * sends to each zone's track. Every message takes the same path: routing it delivers commands at
 * once or hands back a start, the test's engine admits or refuses that start, and settling tells
 * the receiver the answer. Only then is the note held, so that a later release can find it. What
 * was sent is kept in one list, which the tests read by position and often clear between steps,
 * and the receiver's status gives the counts of held, dropped and unmatched notes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "orrin/synth/mpe/receiver/routing.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

using midi::ChannelKind;
using midi::ChannelMessage;

// Plays the engine's part and records what reaches the tracks; tracks 0..3
// exist.
class RecordingRouting {
public:
    // One of the two optionals is set in each entry: a command, or the controls of a whole track.
    struct Sent {
        std::uint8_t track = 0;
        std::optional<NoteCommand> command;
        std::optional<Expression> controls;
    };

    // Recording must not allocate by itself, since the allocation test sends its messages through
    // this class under a guard.
    RecordingRouting() { sent.reserve(1 << 14); }

    // A start is admitted when its track exists and `accept` is set.
    void route(MpeReceiver& receiver, ChannelMessage message) {
        const auto start = mpe::route_events(receiver, message, [this](const MpeDelivery& d) { deliver(d); });
        if (!start) return;
        bool admitted = false;
        if (start->track < 4) {
            sent.push_back({start->track, NoteCommand(IdentifiedEvent(identified::On{start->note})), std::nullopt});
            admitted = accept;
        }
        // Every start is settled, the refused ones too, because the receiver keeps track of the
        // release that will still arrive. Settling can deliver commands of its own, for instance
        // when no slot is left, and it asks through the first callback whether an older note still
        // sounds.
        receiver.settle(
            *start, admitted, [this](std::uint8_t track, NoteId) { return track < 4 && sounding; },
            [this](const MpeDelivery& d) { deliver(d); });
    }
    void reset_input(MpeReceiver& receiver) {
        receiver.reset_input([this](const MpeDelivery& d) { deliver(d); });
    }
    void deliver(const MpeDelivery& d) {
        // Deliveries to a track that does not exist are dropped without an entry.
        if (d.track >= 4) return;
        std::visit(
            [&]<class T>(const T& action) {
                if constexpr (std::is_same_v<T, MpeControls>) {
                    sent.push_back({d.track, std::nullopt, action.value});
                } else if constexpr (std::is_constructible_v<IdentifiedEvent, T>) {
                    // Events of identified notes get their own wrapper here, the one the fixture's
                    // event lookup searches; the last branch passes the remaining commands on
                    // directly.
                    sent.push_back({d.track, NoteCommand(IdentifiedEvent(action)), std::nullopt});
                } else {
                    sent.push_back({d.track, NoteCommand(action), std::nullopt});
                }
            },
            d.action);
    }

    std::vector<Sent> sent;
    // The engine's answer to a start on an existing track.
    bool accept = true;
    // The answer given for every note asked about; false makes all earlier notes count as ended.
    bool sounding = true;
};

// A velocity of 0 still makes a note-on message; it is the receiver that treats it as a release.
ChannelMessage on(std::uint8_t ch, std::uint8_t key, std::uint8_t vel = 100) {
    return ChannelMessage::make(ChannelKind::NoteOn, ch, key, vel);
}
ChannelMessage off(std::uint8_t ch, std::uint8_t key) { return ChannelMessage::make(ChannelKind::NoteOff, ch, key, 0); }
ChannelMessage cc(std::uint8_t ch, std::uint8_t control, std::uint8_t value) {
    return ChannelMessage::make(ChannelKind::ControlChange, ch, control, value);
}
ChannelMessage bend(std::uint8_t ch, std::uint16_t value) {
    // The 14-bit value is sent as two 7-bit halves, low half first: 8192 becomes 0 and 64, 16383
    // becomes 127 and 127.
    return ChannelMessage::make(ChannelKind::PitchBend, ch, value & 0x7F, value >> 7);
}

struct Fixture {
    // Seven member channels in each zone, input 3, the lower zone on track 1 and the upper zone on
    // track 2. Channel 0 manages the lower zone and channel 15 the upper one.
    explicit Fixture(MpeInputConfig config = {7, 7, 3, 1, 2}) : receiver(config, kMpeHistorySize) {}
    void send(std::initializer_list<ChannelMessage> messages) {
        // One message at a time, so a start is settled before the next message is routed.
        for (const ChannelMessage m : messages) routing.route(receiver, m);
    }
    // Registered parameter 0/lsb with a data-entry value.
    void rpn(std::uint8_t ch, std::uint8_t lsb, std::uint8_t value) {
        // The parameter has to be selected before the data entry, which applies to whatever is
        // selected at that moment.
        send({cc(ch, 101, 0), cc(ch, 100, lsb), cc(ch, 6, value)});
    }
    const identified::On* start(std::size_t i) const { return event<identified::On>(i); }
    template <class T>
    const T* event(std::size_t i) const {
        // Gives null for a position past the end, for a controls entry and for another kind of
        // command, so a test can check the pointer before it reads the event.
        if (i >= routing.sent.size() || !routing.sent[i].command) return nullptr;
        const auto* ev = std::get_if<IdentifiedEvent>(&*routing.sent[i].command);
        return ev != nullptr ? std::get_if<T>(ev) : nullptr;
    }
    template <class T>
    bool is(std::size_t i) const {
        return i < routing.sent.size() && routing.sent[i].command &&
               std::holds_alternative<T>(*routing.sent[i].command);
    }

    RecordingRouting routing;
    MpeReceiver receiver;
};

TEST(MpeReceiver, ChannelExpressionScalesEachHalfOfTheBend) {
    struct Row {
        std::uint16_t bend;
        float semitones;
    };
    // The centre is 8192, which leaves 8191 steps above it and 8192 below. Scaling each half by
    // its own length makes both ends exact: 8191 / 8191 * 48 = 48 and -8192 / 8192 * 48 = -48.
    for (const Row row : {Row{16383, 48.0f}, Row{0, -48.0f}, Row{8192, 0.0f}}) {
        EXPECT_EQ(mpe_channel_expression({row.bend, 127, 0, 64}, 48).pitch_bend_semitones, row.semitones) << row.bend;
    }
    Fixture f;
    f.send({on(1, 60), bend(1, 16383)});
    const auto* expression = f.event<identified::NoteExpression>(1);
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(expression->id, f.start(0)->start.id);
    EXPECT_EQ(expression->value.pitch_bend_semitones, 48.0f);
    // No timbre message was sent, so the expression carries the resting value 64.
    EXPECT_EQ(expression->value.timbre, 64.0f / 127.0f);
}

TEST(MpeReceiver, NoteIdsCarryTheInputAndASerial) {
    Fixture f;
    f.send({on(2, 60, 127), on(2, 60), on(0, 61)});
    ASSERT_NE(f.start(2), nullptr);
    // The top byte is 0x80 plus the input number 3, and the lower 56 bits are a serial that starts
    // at 1. Ids from this input therefore differ from each other for as long as serials last.
    EXPECT_EQ(f.start(0)->start.id, (std::uint64_t{0x83} << 56) | 1);
    EXPECT_EQ(f.start(1)->start.id, (std::uint64_t{0x83} << 56) | 2);
    EXPECT_EQ(f.start(0)->start.velocity, 1.0f);
    EXPECT_EQ(f.routing.sent[0].track, 1);
    // A note on the manager channel starts without expression.
    EXPECT_EQ(f.start(2)->start.expression, Expression{});

    // Same channel and key: the first release ends the older note.
    f.send({on(2, 60, 0)});
    ASSERT_NE(f.event<identified::Off>(3), nullptr);
    EXPECT_EQ(f.event<identified::Off>(3)->id, f.start(0)->start.id);
    EXPECT_EQ(f.receiver.status().active_notes, 2);
}

TEST(MpeReceiver, BendSensitivityAndZoneConfiguration) {
    Fixture f;
    // Sent on a single member channel, yet it sets the range for all members of the lower zone. 96
    // is the largest value taken; 97 is ignored and leaves 96 in place.
    f.rpn(1, 0, 96);
    EXPECT_EQ(f.receiver.status().lower_member_bend_range, 96);
    f.rpn(1, 0, 97);
    EXPECT_EQ(f.receiver.status().lower_member_bend_range, 96);
    f.rpn(15, 0, 12);
    EXPECT_EQ(f.receiver.status().upper_manager_bend_range, 12);

    // With both managers present, 14 channels are left for members, so 10 for the lower zone cuts
    // the upper one to 4. A count of 15 takes the other manager's channel as well and removes the
    // upper zone. 16 is out of range, and channel 3 manages nothing, so both change nothing.
    struct Row {
        std::uint8_t channel, value, lower, upper;
    };
    // From lower 7, upper 7 each time.
    for (const Row row : {Row{0, 10, 10, 4}, Row{0, 15, 15, 0}, Row{0, 16, 7, 7}, Row{15, 0, 7, 0}, Row{3, 4, 7, 7}}) {
        Fixture g;
        g.rpn(row.channel, 6, row.value);
        EXPECT_EQ(g.receiver.status().lower_members, row.lower) << int(row.channel) << " " << int(row.value);
        EXPECT_EQ(g.receiver.status().upper_members, row.upper) << int(row.channel) << " " << int(row.value);
    }

    // Repeating the current count still rebuilds the zone: its notes are
    // silenced without releases and its ranges return to 2 and 48.
    f.send({on(1, 60)});
    f.routing.sent.clear();
    f.rpn(0, 6, 7);
    EXPECT_TRUE(f.is<note_command::AllSoundOff>(0));
    EXPECT_EQ(f.routing.sent[0].track, 1);
    ASSERT_TRUE(f.routing.sent.back().controls.has_value());
    EXPECT_EQ(f.receiver.status().active_notes, 0);
    EXPECT_EQ(f.receiver.status().lower_member_bend_range, 48);
    f.routing.sent.clear();
    f.send({off(1, 60)});
    EXPECT_TRUE(f.routing.sent.empty());
    // The rebuild forgot the note and owes it no release, so this one counts as unmatched.
    EXPECT_EQ(f.receiver.status().unmatched_releases, 1);
}

TEST(MpeReceiver, ManagerControlsAndIgnoredMessages) {
    Fixture f;
    // Controls 1, 64 and 121 on a member channel, and a channel in no zone
    // (lower 3, upper 3 leave 4..=11 outside).
    f.send({cc(1, 1, 100), cc(1, 64, 127), cc(1, 121, 0)});
    EXPECT_TRUE(f.routing.sent.empty());
    // Tracks 0 and 1 both exist in the recorder, so an empty list means that the receiver itself
    // ignored the messages.
    Fixture narrow({3, 3, 0, 0, 1});
    narrow.send({on(5, 60), cc(8, 74, 3)});
    EXPECT_TRUE(narrow.routing.sent.empty());

    // 64 is the lowest pedal value that counts as down, and 127 / 127 gives the mod wheel its full
    // 1.0.
    f.send({cc(0, 64, 64), cc(15, 1, 127)});
    ASSERT_TRUE(f.is<note_command::SustainPedal>(0));
    EXPECT_TRUE(std::get<note_command::SustainPedal>(*f.routing.sent[0].command).down);
    EXPECT_EQ(f.routing.sent[1].track, 2);
    EXPECT_EQ(f.routing.sent[1].controls->mod_wheel, 1.0f);
}

TEST(MpeReceiver, AllNotesOffOnAMemberOrManagerChannel) {
    Fixture f;
    f.send({on(1, 60), on(2, 62), on(9, 64)});
    f.routing.sent.clear();
    // On a member channel this ends the notes of that channel alone. On the manager channel below
    // it ends what is left in the zone, here the note on channel 2.
    f.send({cc(1, 123, 0)});
    ASSERT_EQ(f.routing.sent.size(), 1u);
    EXPECT_NE(f.event<identified::Off>(0), nullptr);
    f.send({cc(0, 123, 0)});
    // The list was not cleared in between: one release from the member channel and one from the
    // manager.
    EXPECT_EQ(f.routing.sent.size(), 2u);
    EXPECT_EQ(f.receiver.status().active_notes, 1);  // the upper zone's note
}

TEST(MpeReceiver, UndeliveredStartsSwallowTheirReleases) {
    Fixture f;
    f.send({off(1, 60)});
    EXPECT_EQ(f.receiver.status().unmatched_releases, 1);
    EXPECT_TRUE(f.routing.sent.empty());

    f.routing.accept = false;
    f.send({on(1, 60)});
    f.routing.accept = true;
    f.routing.sent.clear();
    // The refused start left a release outstanding. This message settles it silently, so the
    // unmatched count stays at 1 from the first release above.
    f.send({off(1, 60)});
    EXPECT_TRUE(f.routing.sent.empty());
    EXPECT_EQ(f.receiver.status().dropped_notes, 1);
    EXPECT_EQ(f.receiver.status().unmatched_releases, 1);

    // The last serial is used, then starts are dropped for good.
    f.receiver.set_next_serial((std::uint64_t{1} << 56) - 1);
    f.send({on(1, 61), on(1, 62)});
    EXPECT_TRUE(f.receiver.status().identifiers_exhausted);
    EXPECT_EQ(f.receiver.status().active_notes, 1);
    EXPECT_EQ(f.receiver.status().dropped_notes, 2);
}

TEST(MpeReceiver, SlotOverflowResetsTheInput) {
    Fixture f;
    // Each note has its own key and none of them has ended, so all 128 slots are taken and none
    // can be freed.
    for (int i = 0; i < 128; ++i) f.send({on(static_cast<std::uint8_t>(1 + i % 7), static_cast<std::uint8_t>(i))});
    EXPECT_EQ(f.receiver.status().active_notes, 128);
    f.routing.sent.clear();
    f.send({on(1, 127)});
    // The start was already admitted when settling found no slot for it. Silencing both tracks
    // ends that note with all the others, so no note is left sounding that the receiver does not
    // know.
    ASSERT_EQ(f.routing.sent.size(), 3u);
    EXPECT_TRUE(f.is<note_command::AllSoundOff>(1));
    EXPECT_EQ(f.routing.sent[1].track, 1);
    EXPECT_TRUE(f.is<note_command::AllSoundOff>(2));
    EXPECT_EQ(f.routing.sent[2].track, 2);
    EXPECT_EQ(f.receiver.status().dropped_notes, 1);
    EXPECT_EQ(f.receiver.status().active_notes, 0);
    f.routing.sent.clear();
    // The release of the dropped note is still owed, so it passes without a command.
    f.send({off(1, 127)});
    EXPECT_TRUE(f.routing.sent.empty());
}

// Each slot is asked about its own note: notes that ended on their own free
// their slots, and held notes of the other zone keep theirs.
TEST(MpeReceiver, SilentNotesFreeTheirSlots) {
    Fixture f;
    f.routing.sounding = false;
    // Far more starts than the 128 slots. Each earlier note is reported as silent, so its slot is
    // used again and the overflow reset never happens.
    for (int i = 0; i < 1000; ++i) f.send({on(1, 60)});
    EXPECT_EQ(f.receiver.status().dropped_notes, 0u);
    for (const auto& sent : f.routing.sent)
        EXPECT_FALSE(sent.command && std::holds_alternative<note_command::AllSoundOff>(*sent.command));
    // The newest note still owns a slot and owes the 999 releases of the
    // notes it outlived.
    f.routing.sent.clear();
    f.send({off(1, 60)});
    EXPECT_EQ(f.routing.sent.size(), 1u);
    for (int i = 0; i < 999; ++i) f.send({off(1, 60)});
    EXPECT_EQ(f.routing.sent.size(), 1u);
    EXPECT_EQ(f.receiver.status().unmatched_releases, 0u);
    f.send({off(1, 60)});
    EXPECT_EQ(f.receiver.status().unmatched_releases, 1u);

    Fixture g;
    // Here notes do keep sounding, so the twenty starts in the upper zone must leave this slot
    // alone, and the release must still carry the first note's id.
    g.send({on(1, 60)});
    const NoteId held = g.start(0)->start.id;
    for (int i = 0; i < 20; ++i) g.send({on(9, static_cast<std::uint8_t>(40 + i))});
    g.routing.sent.clear();
    g.send({off(1, 60)});
    ASSERT_NE(g.event<identified::Off>(0), nullptr);
    EXPECT_EQ(g.event<identified::Off>(0)->id, held);
}

TEST(MpeReceiver, ResetInputSilencesBothTracks) {
    Fixture f;
    f.send({on(1, 60), cc(0, 1, 90)});
    f.routing.sent.clear();
    f.routing.reset_input(f.receiver);
    // Two entries for each track, in this order: all sound off, then neutral controls that undo
    // the mod wheel.
    ASSERT_EQ(f.routing.sent.size(), 4u);
    EXPECT_TRUE(f.is<note_command::AllSoundOff>(0));
    EXPECT_EQ(f.routing.sent[1].controls, Expression{});
    EXPECT_EQ(f.routing.sent[3].track, 2);
    EXPECT_EQ(f.receiver.status().active_notes, 0);
}

// What the receiver delivers can never start a note: a start only comes
// back from `route`, for the caller to admit.
template <class... A>
constexpr bool none_starts_a_note(const std::variant<A...>*) {
    // The wrapper types are ruled out along with the starts themselves, since either wrapper could
    // carry a start inside it.
    return ((!std::is_same_v<A, identified::On> && !std::is_same_v<A, identified::OnChannel> &&
             !std::is_same_v<A, note_command::NoteOn> && !std::is_same_v<A, IdentifiedEvent> &&
             !std::is_same_v<A, NoteCommand>)&&...);
}
// The null pointer only lets the compiler deduce the alternatives and is not read. Adding a start
// to the delivered actions stops the build here.
static_assert(none_starts_a_note(static_cast<const MpeAction*>(nullptr)));

TEST(MpeReceiver, ANoteOnComesBackToStartAndIsHeldOnlyOnceSettled) {
    Fixture f;
    std::size_t delivered = 0;
    const auto count = [&](const MpeDelivery&) { ++delivered; };
    // Called on the receiver directly, without the recorder, so the state between routing and
    // settling can be seen.
    const auto start = f.receiver.route(on(1, 60, 64), count);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(delivered, 0u);
    EXPECT_EQ(start->track, 1);
    EXPECT_EQ(start->note.pitch, 60);
    EXPECT_EQ(start->note.velocity, 64.0f / 127.0f);
    EXPECT_EQ(f.receiver.status().active_notes, 0) << "nothing held before the engine answers";

    f.receiver.settle(
        *start, true, [](std::uint8_t, NoteId) { return true; }, count);
    EXPECT_EQ(f.receiver.status().active_notes, 1);
    // Velocity 0 releases the held note rather than starting another.
    std::optional<MpeDelivery> release;
    EXPECT_FALSE(f.receiver.route(on(1, 60, 0), [&](const MpeDelivery& d) { release = d; }).has_value());
    ASSERT_TRUE(release.has_value());
    EXPECT_EQ(release->action, MpeAction(identified::Off{start->note.id}));
    EXPECT_EQ(f.receiver.status().active_notes, 0);
}

TEST(MpeReceiver, RoutingAllocatesNothing) {
    Fixture f;
    f.send({on(1, 1)});
    testing::AllocationGuard guard;
    for (int i = 0; i < 2000; ++i) {
        // Runs through all 16 channels, so manager channels are covered as well as the members of
        // both zones.
        const auto ch = static_cast<std::uint8_t>(i % 16);
        const auto key = static_cast<std::uint8_t>(i % 128);
        f.send({on(ch, key), bend(ch, static_cast<std::uint16_t>(i * 7 % 16384)), cc(ch, 74, key), off(ch, key)});
    }
    // The reset is inside the guarded stretch too.
    f.routing.reset_input(f.receiver);
    EXPECT_EQ(guard.counts().allocations, 0u);
}

TEST(MpeReceiverDeathTest, HistoryHasAFixedShape) {
    // 2047 is one short of 16 channels times 128 pitches. The constructor must end the process
    // with this message rather than run with a history of the wrong size.
    EXPECT_DEATH(MpeReceiver({1, 0, 0, 0, 1}, 2047), "MIDI channel/pitch history has a fixed shape");
}

}  // namespace
}  // namespace orrin::synth
