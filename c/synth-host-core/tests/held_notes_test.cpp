/*
 * Drives the held-note table with scripted host blocks and compares the engine commands it sends,
 * then tests the input checker by itself. The Table fixture runs a block in three steps: the input
 * is checked, rehearsed on a scratch copy and only then applied, so a refused block leaves no
 * trace. Commands gather in one vector across blocks and pedal moves until take() turns them into
 * kind and subject pairs and empties it. Note identities count up within one fixture, so the
 * numbers expected later in a test depend on the starts before them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host_input_fake.hpp"
#include "orrin/synth_host/notes/entry/held_notes.hpp"
#include "orrin/synth_host/sustain/damper/changes.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth_host {
namespace {

// A note command as (kind, note identity or channel).
struct Sent {
    // Index of the alternative in the IdentifiedEvent variant. The tests see 0 for a start, 1 for
    // a release, 2 for an expression change, 3 for a start on a channel with expression set, 5 for
    // a hold by the pedal and 6 for its lifting, so reordering the variant changes these numbers.
    std::size_t kind;
    std::uint64_t subject;
    friend bool operator==(const Sent&, const Sent&) = default;
};

// Throws std::bad_variant_access when a command is not an identified note event, so a stray
// command fails the test instead of being skipped.
std::vector<Sent> described(const std::vector<synth::EngineCommand>& commands) {
    std::vector<Sent> out;
    for (const auto& command : commands) {
        const auto& note = std::get<synth::command::Note>(command);
        const auto& event = std::get<synth::IdentifiedEvent>(note.command);
        const std::uint64_t subject = std::visit(
            [](const auto& e) -> std::uint64_t {
                using T = std::decay_t<decltype(e)>;
                if constexpr (requires { e.start; }) {
                    return e.start.id;
                } else if constexpr (std::is_same_v<T, synth::identified::LiftHold>) {
                    return e.group;
                } else {
                    return e.id;
                }
            },
            event);
        out.push_back({event.index(), subject});
    }
    return out;
}

struct Table {
    std::unique_ptr<HeldHostNotes> notes =
        std::make_unique<HeldHostNotes>(HeldHostNotes::prepared(ChannelControls(), Damper()));
    std::unique_ptr<HeldHostNotes> scratch = std::make_unique<HeldHostNotes>();
    Damper damper;
    std::vector<synth::EngineCommand> commands;

    // The block render's order: check, rehearse on the copy, then apply.
    std::string render(const ScriptedHostInput& input, std::uint64_t frames = 64) {
        if (auto checked = check_host_input(input, frames); !checked) return std::string(message(checked.error()));
        // The rehearsal has to pass for the entire block before the first apply. Its errors, such
        // as a duplicate id or a full table, therefore return before any command is stored.
        if (auto rehearsed = rehearse_block(*notes, input, *scratch); !rehearsed) {
            return std::string(message(rehearsed.error()));
        }
        for (const HostNoteEvent& event : input.events) {
            EXPECT_TRUE(notes->apply(event, [&](const synth::EngineCommand& c) { commands.push_back(c); }));
        }
        return "";
    }
    std::string play(std::vector<HostNoteEvent> events) {
        ScriptedHostInput input;
        input.events = std::move(events);
        return render(input);
    }
    void pedal(std::uint8_t channel, double value) {
        // Works on the same cache and slots as the notes, outside any block. ASSERT_TRUE returns
        // from this helper only; the calling test goes on after a failure.
        ASSERT_TRUE(change_sustain(damper, notes->cache, notes->slots, channel, value,
                                   [&](const synth::EngineCommand& c) { commands.push_back(c); }));
    }
    std::vector<Sent> take() {
        auto out = described(commands);
        commands.clear();
        return out;
    }
};

TEST(HeldHostNotes, StartsReleasesAndReuses) {
    Table t;
    // Id -1 names no particular note, so the same key may start twice and gets identities 2 and 3,
    // whereas id 10 can later be addressed directly.
    ASSERT_EQ(t.play({note_on(10, 0, 60), note_on(-1, 0, 62), note_on(-1, 0, 62)}), "");
    EXPECT_EQ(t.take(), (std::vector<Sent>{{0, 1}, {0, 2}, {0, 3}}));

    // Velocity 0.003 rounds to 0: a note off of id 10.
    ASSERT_EQ(t.play({note_on(10, 0, 60, 0.003f)}), "");
    EXPECT_EQ(t.take(), (std::vector<Sent>{{1, 1}}));
    // id -1 releases the oldest unreleased note of the key, then the other;
    // a third finds none.
    ASSERT_EQ(t.play({note_off(-1, 0, 62), note_off(-1, 0, 62), note_off(-1, 0, 62)}), "");
    EXPECT_EQ(t.take(), (std::vector<Sent>{{1, 2}, {1, 3}}));

    // Released while the pedal is down: sustained; the reuse of the id first
    // releases the old identity.
    ASSERT_EQ(t.play({note_on(20, 1, 64)}), "");
    // The pedal going down sends nothing by itself: the list below holds just the start of 4 and,
    // from the note off, its hold.
    t.pedal(1, 1.0);
    ASSERT_EQ(t.play({note_off(20, 1, 64)}), "");
    EXPECT_EQ(t.take(), (std::vector<Sent>{{0, 4}, {5, 4}}));
    ASSERT_EQ(t.play({note_on(20, 1, 64)}), "");
    EXPECT_EQ(t.take(), (std::vector<Sent>{{1, 4}, {0, 5}}));
    // Released sounding normally: reuse sends no release.
    t.pedal(1, 0.0);
    // Note 5 was still held when the pedal rose, so the lift for channel 1 comes first and this
    // note off is an ordinary release. The id is then free within the same block, and the new
    // start gets 6.
    ASSERT_EQ(t.play({note_off(20, 1, 64), note_on(20, 1, 64)}), "");
    EXPECT_EQ(t.take(), (std::vector<Sent>{{6, 1}, {1, 5}, {0, 6}}));
    // Six starts used 1 to 6; releases, holds and the note off that found no note used none.
    EXPECT_EQ(t.notes->next_identity, 7u);
}

TEST(HeldHostNotes, BlockFailuresSendNothing) {
    Table t;
    ASSERT_EQ(t.play({note_on(10, 0, 60)}), "");
    t.take();
    const HeldHostNotes before = *t.notes;
    auto same_table = [&] { return before == *t.notes && t.commands.empty(); };
    // A held id started again fails the whole block, the notes before it too.
    EXPECT_EQ(t.play({note_on(11, 0, 61), note_on(10, 0, 62)}), "duplicate held note id");
    EXPECT_TRUE(same_table());

    HostNoteEvent expression;
    expression.kind = HostEventKind::NoteExpression;
    expression.note_id = -1;
    expression.second = 0.5f;
    EXPECT_EQ(t.play({expression}), "invalid note event");
    EXPECT_TRUE(same_table());

    // 1024 held, none released: the 1025th fails; with one released it takes that entry.
    Table full;
    std::vector<HostNoteEvent> many;
    // Id i gets identity i + 1 and lands in entry i, which the identities and the index 300 below
    // rely on.
    for (std::int32_t i = 0; i < 1024; ++i) many.push_back(note_on(i, 0, static_cast<std::uint8_t>(i % 128)));
    ASSERT_EQ(full.play(many), "");
    full.take();
    EXPECT_EQ(full.play({note_on(5000, 1, 1)}), "more than 1024 held host notes");
    EXPECT_TRUE(full.commands.empty());
    // The offs give key 0 although these notes were started on keys 60 and 44 (700 % 128 and 300 %
    // 128): a given id decides alone. Note 700 is released first, yet entry 300 is reused, because
    // age goes by identity and not by time of release.
    ASSERT_EQ(full.play({note_off(700, 0, 0), note_off(300, 0, 0), note_on(5000, 1, 1)}), "");
    // The older released entry (identity 301) is taken.
    EXPECT_EQ(full.take(), (std::vector<Sent>{{1, 701}, {1, 301}, {0, 1025}}));
    EXPECT_EQ(full.notes->host_id[300], 5000);
    EXPECT_EQ(full.notes->occupied(), 1024u);

    Table worn;
    worn.notes->next_identity = std::numeric_limits<std::uint64_t>::max() - 1;
    // The two starts would need max - 1 and max. The rehearsal refuses the pair, so not even the
    // first is sent.
    EXPECT_EQ(worn.play({note_on(1, 0, 1), note_on(2, 0, 2)}), "note identity exhausted");
    EXPECT_TRUE(worn.commands.empty());
}

// The audio thread's part: check, rehearsal on the working copy, apply.
TEST(HeldHostNotes, BlockWorkAllocatesNothing) {
    Table t;
    ScriptedHostInput input;
    for (std::int32_t i = 0; i < 300; ++i) {
        // Offsets i / 10 run from 0 to 29 without going back, as the checker demands, and stay
        // below the final note off at 40.
        input.events.push_back(note_on(i, static_cast<std::uint8_t>(i % 16), 60, 0.5f, i / 10));
    }
    input.events.push_back(note_off(-1, 3, 60, 40));
    input.queues.push_back({0x11000, {{0, 0.5}, {64, 1.0}}});
    // Room for the 301 expected commands is reserved beforehand; otherwise push_back in render
    // would allocate under the guard.
    t.commands.reserve(1024);
    std::string error = "not run";
    {
        testing::AllocationGuard guard;
        error = t.render(input);
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(t.commands.size(), 301u);
}

TEST(HeldHostNotes, ExpressionReachesTheRightEntries) {
    Table t;
    ASSERT_EQ(t.play({note_on(1, 2, 70), note_on(2, 2, 70), note_on(3, 2, 71)}), "");
    ASSERT_EQ(t.play({note_off(2, 2, 70)}), "");
    t.take();
    HostNoteEvent pressure;
    pressure.kind = HostEventKind::PolyPressure;
    pressure.channel = 2;
    pressure.key = 70;
    pressure.first = 0.25f;
    // Id -1: every occupied entry of the key, released ones included.
    ASSERT_EQ(t.play({pressure}), "");
    EXPECT_EQ(t.take(), (std::vector<Sent>{{2, 1}, {2, 2}}));
    EXPECT_EQ(t.notes->expression[1][1], 0.25f);
    pressure.note_id = 3;
    pressure.key = 0;  // an id names its note whatever the key
    ASSERT_EQ(t.play({pressure}), "");
    EXPECT_EQ(t.take(), (std::vector<Sent>{{2, 3}}));

    HostNoteEvent timbre;
    timbre.kind = HostEventKind::NoteExpression;
    timbre.note_id = 1;
    timbre.expression = ExpressionIndex::Timbre;
    timbre.second = 0.75f;
    ASSERT_EQ(t.play({timbre}), "");
    const auto sent = std::get<synth::IdentifiedEvent>(std::get<synth::command::Note>(t.commands.at(0)).command);
    // The event carries the full set of four values, so the pressure 0.25 stored earlier comes
    // along with the new timbre 0.75.
    EXPECT_EQ(std::get<synth::identified::NoteExpression>(sent).value, (synth::Expression{0.0f, 0.25f, 0.0f, 0.75f}));
    t.take();
    timbre.note_id = 99;  // no such note: nothing
    ASSERT_EQ(t.play({timbre}), "");
    EXPECT_TRUE(t.commands.empty());

    // A channel with a non-zero (here NaN) cached value starts with kind 3.
    t.notes->cache.expression[4].timbre = std::nanf("");
    ASSERT_EQ(t.play({note_on(-1, 4, 10), note_on(-1, 5, 10)}), "");
    EXPECT_EQ(t.take(), (std::vector<Sent>{{3, 4}, {0, 5}}));
}

TEST(HostInputCheck, FirstFailureInOrder) {
    auto point = [](std::int64_t offset, double value) { return AutomationPoint{offset, value}; };
    HostNoteEvent expression;
    expression.kind = HostEventKind::NoteExpression;
    expression.note_id = 4;
    auto with = [&](ExpressionIndex index, float value) {
        HostNoteEvent e = expression;
        e.expression = index;
        e.second = value;
        return e;
    };
    HostNoteEvent tuned = note_on(1, 0, 1);
    tuned.first = 1200.5f;
    struct Case {
        const char* name;
        std::vector<ScriptedQueue> queues;
        std::vector<HostNoteEvent> events;
        std::string_view error;  // "" passes
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // These cases run with a block of 5 frames. Offset 5 passes for events and points alike and 6
    // fails; equal event offsets may repeat, but going back fails. A point of -0.0 passes since it
    // compares equal to 0. Where a queue and an event are both bad, the queue's message is
    // expected.
    const std::vector<Case> cases = {
        {"offsets 0 0 5", {}, {note_on(1, 0, 1, 0.5f, 0), note_on(2, 0, 1, 0.5f, 0), note_off(1, 0, 1, 5)}, ""},
        {"offsets 5 3", {}, {note_on(1, 0, 1, 0.5f, 5), note_off(1, 0, 1, 3)}, "invalid event offset"},
        {"offset past block", {}, {note_off(1, 0, 1, 6)}, "invalid event offset"},
        {"point at block length", {{7, {point(0, 0.0), point(5, 1.0)}}}, {}, ""},
        {"point past block", {{7, {point(6, 0.5)}}}, {}, "invalid automation point"},
        {"points backwards", {{7, {point(3, 0.5), point(2, 0.5)}}}, {}, "invalid automation point"},
        {"point NaN", {{7, {point(0, nan)}}}, {}, "invalid automation point"},
        {"point above 1", {{7, {point(0, 1.0000001)}}}, {}, "invalid automation point"},
        {"point -0.0", {{7, {point(0, -0.0)}}}, {}, ""},
        {"unknown id", {{0x20000, {}}}, {}, "invalid control slot"},
        {"sustain id twice", {{0x11003, {}}, {0x11003, {}}}, {}, "invalid or duplicate control slot"},
        // Queues are checked before events.
        {"queue before event", {{1024, {}}}, {note_off(1, 0, 1, 9)}, "invalid control slot"},
        {"channel 16", {}, {note_on(1, 16, 1)}, "invalid note event"},
        {"key 128 off", {}, {note_off(1, 0, 128)}, "invalid note event"},
        {"velocity NaN", {}, {note_on(1, 0, 1, std::nanf(""))}, "invalid note event"},
        {"tuning 1200.5", {}, {tuned}, "invalid note event"},
        {"tuning expression 120", {}, {with(ExpressionIndex::Tuning, 120.0f)}, ""},
        {"tuning expression -120.5", {}, {with(ExpressionIndex::Tuning, -120.5f)}, "invalid note event"},
        {"timbre 1.5", {}, {with(ExpressionIndex::Timbre, 1.5f)}, "invalid note event"},
    };
    for (const Case& c : cases) {
        ScriptedHostInput input;
        input.queues = c.queues;
        input.events = c.events;
        const auto checked = check_host_input(input, 5);
        EXPECT_EQ(checked ? std::string_view() : message(checked.error()), c.error) << c.name;
    }
    ScriptedHostInput crowded;
    // Queue 1120 repeats index 0, yet the expected message is about the count, so the number of
    // queues is tested before duplicates.
    for (std::uint32_t i = 0; i < 1121; ++i) crowded.queues.push_back({host_parameter_id(i % 1120), {}});
    EXPECT_EQ(message(check_host_input(crowded, 5).error()), "too many control queues");
    crowded.queues.pop_back();  // every index once
    EXPECT_TRUE(check_host_input(crowded, 5));
}

}  // namespace
}  // namespace orrin::synth_host
