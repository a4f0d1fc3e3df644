/*
 * Adds, releases and drops entries in a list of held notes and checks which one select picks. An
 * entry is identified by its key or by a note id, and it keeps its place after release, with its
 * gate off, while a pedal or a group holds it. Selection looks at gated entries first and turns to
 * the others when none is gated.
 */
#include <gtest/gtest.h>

#include "orrin/synth/voice/mono/state/held.hpp"

namespace orrin::synth {
namespace {

HeldNoteStart start(std::uint8_t key) {
    HeldNoteStart s;
    s.expression_present = 0;
    s.velocity = 0.8f;
    s.key = key;
    return s;
}

bool add_key(HeldNotes& held, std::uint8_t key) { return held.add(HeldIdentity::of_key(key), start(key), {}); }
// The identity is the id and not the key, so several entries may share one key.
bool add_note(HeldNotes& held, NoteId id, std::uint8_t key) {
    return held.add(HeldIdentity::of_note(id), start(key), {});
}

TEST(HeldNotes, ReAddedKeyBecomesTheMostRecent) {
    HeldNotes held;
    add_key(held, 60);
    add_key(held, 64);
    add_key(held, 60);
    ASSERT_EQ(held.count(), 2u);
    // Adding 60 again removes its old entry and appends a new one, so 64 moves to the front.
    EXPECT_EQ(held.entry(0).note.key, 64);
    EXPECT_EQ(held.select(NotePriority::Last)->note.key, 60);
}

TEST(HeldNotes, PriorityPrefersGatedEntriesAndTheLaterOfEqualKeys) {
    HeldNotes held;
    add_key(held, 60);
    add_key(held, 64);
    held.release(HeldIdentity::of_key(60), true, std::nullopt);  // pedal keeps it
    EXPECT_EQ(held.select(NotePriority::LowestKey)->note.key, 64);
    held.release(HeldIdentity::of_key(64), true, std::nullopt);
    EXPECT_EQ(held.select(NotePriority::LowestKey)->note.key, 60);  // none gated: all count
    EXPECT_FALSE(held.select(NotePriority::LowestKey)->gate);

    HeldNotes ties;
    add_key(ties, 60);
    add_note(ties, 1, 67);
    add_note(ties, 2, 67);
    const auto best = ties.select(NotePriority::HighestKey);
    EXPECT_EQ(best->identity, HeldIdentity::of_note(2));
    EXPECT_FALSE(HeldNotes().select(NotePriority::Last).has_value());
}

TEST(HeldNotes, IndependentNotesAndCapacityAreLimited) {
    HeldNotes held;
    // All 64 share key 60 and still count separately. Together with the 128 keys they fill the
    // list: 64 + 128 = 192.
    for (NoteId id = 0; id < 64; ++id) ASSERT_TRUE(add_note(held, id, 60));
    EXPECT_FALSE(add_note(held, 64, 60));
    for (std::uint8_t key = 0; key < 128; ++key) ASSERT_TRUE(add_key(held, key));
    EXPECT_EQ(held.count(), 192u);
    EXPECT_FALSE(add_note(held, 99, 61));
    EXPECT_TRUE(add_key(held, 5));  // re-adding frees its own place first
}

TEST(HeldNotes, PedalAndGroupsHoldReleasedEntries) {
    HeldNotes held;
    add_key(held, 60);
    add_key(held, 62);
    add_key(held, 64);
    add_key(held, 65);
    EXPECT_TRUE(held.release(HeldIdentity::of_key(60), true, std::nullopt));
    EXPECT_TRUE(held.release(HeldIdentity::of_key(62), false, HoldGroup{2}));
    EXPECT_TRUE(held.release(HeldIdentity::of_key(64), false, HoldGroup{3}));
    // Releasing a key that is not in the list returns false and leaves the count at four.
    EXPECT_FALSE(held.release(HeldIdentity::of_key(70), false, std::nullopt));
    EXPECT_EQ(held.count(), 4u);
    EXPECT_FALSE(held.find(HeldIdentity::of_key(60))->gate);

    held.lift_group(2, false);  // group 2 only
    EXPECT_FALSE(held.find(HeldIdentity::of_key(62)).has_value());
    EXPECT_TRUE(held.find(HeldIdentity::of_key(64)).has_value());
    held.drop_released();  // 60 had only the pedal; 64 keeps its group
    EXPECT_FALSE(held.find(HeldIdentity::of_key(60)).has_value());
    EXPECT_TRUE(held.find(HeldIdentity::of_key(64)).has_value());
    // Nothing holds 65, so its release removes it at once. With 60 and 62 gone as well, only 64 is
    // left.
    EXPECT_TRUE(held.release(HeldIdentity::of_key(65), false, std::nullopt));
    EXPECT_EQ(held.count(), 1u);

    EXPECT_TRUE(held.set_note_expression(HeldIdentity::of_key(64), {1.0f, 0.5f, 0.0f, 0.0f}));
    EXPECT_EQ(held.find(HeldIdentity::of_key(64))->note.expression_present, 1);
    EXPECT_FALSE(held.set_note_expression(HeldIdentity::of_key(1), {}));
    held.clear();
    EXPECT_EQ(held.count(), 0u);
    // Entry 0 may still be read when the list is empty. Its 2 differs from the 0 that start writes
    // and the 1 that set_note_expression leaves, so the old entry is really gone.
    EXPECT_EQ(held.entry(0).note.expression_present, 2);
}

}  // namespace
}  // namespace orrin::synth
