/*
 * Checks the undo and redo history of which targets are exposed to the host, first on
 * ExposureHistory alone, then through an EditorSession and a ProcessorDouble. In the session, a
 * prepared exposure edit makes a round trip through the processor before the document and the
 * history are compared. The second test is one long sequence in which each step relies on the
 * lists left by the step before.
 */
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "orrin/service/editor/session/bindings/exposure.hpp"
#include "orrin/service/editor/session/physical/baseline.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "processor_double.hpp"

namespace orrin::service::editor {
namespace {

using testing::automatic;
using testing::edit_to;
using testing::open_session;
using testing::ProcessorDouble;
using testing::round_trip;
using testing::test_patch;
using Policy = synth_host::NewTargetPolicy;

// Fills only the after side, with distinct macros. The count doubles as a label, so a test can
// tell entries apart by their number of targets.
ExposureEntry entry_of(std::uint32_t macros) {
    ExposureEntry entry;
    for (std::uint32_t i = 0; i < macros; ++i) entry.after.push_back(synth_host::HostTarget::macro(i));
    return entry;
}

TEST(ExposureHistory, RingStackAndLimits) {
    // An entry costs 56 bytes plus 12 for each target on either side. Three before and three after
    // give 56 + 12 * 6 = 128.
    EXPECT_EQ(exposure_entry_size(ExposureEntry{}), 56u);
    ExposureEntry both = entry_of(3);
    both.before = both.after;
    EXPECT_EQ(exposure_entry_size(both), 56u + 12u * 6u);

    ExposureHistory history(kHistoryLimitSteps, kHistoryLimitBytes);
    // The 65 entries are one more than the step limit, with 1 to 8 targets in turn. The 64 kept
    // add up to 7040 bytes, which must fit the byte limit for this to test the step limit alone.
    for (std::uint32_t i = 0; i < 65; ++i) history.apply(ExposureDirection::New, entry_of(i % 8 + 1));
    ASSERT_EQ(history.undo().size(), 64u);
    EXPECT_EQ(history.undo().front(), entry_of(1 % 8 + 1));  // the first entry went
    EXPECT_EQ(history.undo().back(), entry_of(64 % 8 + 1));

    // Undo takes its entry from the history's own list, so the argument is empty. Two calls move
    // entries 64 and 63 to redo, and the last one moved, 63, is the newest there.
    history.apply(ExposureDirection::Undo, {});
    history.apply(ExposureDirection::Undo, {});
    EXPECT_EQ(history.redo().size(), 2u);
    EXPECT_EQ(*history.newest_redo(), entry_of(63 % 8 + 1));
    // Entry 63 goes back to undo while 64 stays in redo, so the New below has something to clear.
    history.apply(ExposureDirection::Redo, {});
    EXPECT_EQ(*history.newest_undo(), entry_of(63 % 8 + 1));
    history.apply(ExposureDirection::New, entry_of(2));
    EXPECT_FALSE(history.can_redo());

    // The byte budget drops the oldest entries too: two entries of 176 bytes exceed 200.
    ExposureHistory small(64, 200);
    // Ten targets cost 56 + 120 = 176 bytes and nine cost 56 + 108 = 164. Together they make 340,
    // over the budget of 200, so only the newer entry remains.
    small.apply(ExposureDirection::New, entry_of(10));
    small.apply(ExposureDirection::New, entry_of(9));
    ASSERT_EQ(small.undo().size(), 1u);
    EXPECT_EQ(small.undo().front(), entry_of(9));
}

// Needs a ticket that really holds an edit: an empty optional means nothing would change and fails
// here. A failed ASSERT leaves only this helper, and the calling test goes on.
void accept_exposure(EditorSession& session, ProcessorDouble& processor,
                     Result<std::optional<PreparedEditTicket>, EditorSessionError> ticket) {
    ASSERT_TRUE(ticket.has_value()) << ticket.error().message();
    ASSERT_TRUE(ticket->has_value());
    auto done = round_trip(session, processor, **ticket);
    ASSERT_TRUE(done.has_value()) << done.error().message();
}

// Follows both lists through hiding, undo, a policy change, a value edit, an import with its undo,
// and a reload.
TEST(ExposureEdits, HistoryTravelsThroughTheProcessorAndSoundChangesClearIt) {
    ProcessorDouble processor(test_patch(0));
    EditorSession session = open_session(processor);
    EXPECT_FALSE(session.can_undo_exposure());
    const auto all = exposed_targets(session.document().state());
    // With two or more targets, hiding the first still leaves one exposed.
    ASSERT_GE(all.size(), 2u);

    // Hide the first target; hiding it again changes nothing.
    const std::vector<synth_host::HostTarget> fewer(all.begin() + 1, all.end());
    accept_exposure(session, processor, session.prepare_exposure(session.document(), fewer, std::nullopt));
    EXPECT_EQ(exposed_targets(session.document().state()), fewer);
    ASSERT_TRUE(session.can_undo_exposure());
    auto again = session.prepare_exposure(session.document(), fewer, std::nullopt);
    ASSERT_TRUE(again.has_value());
    // No change is a success without a ticket, so nothing is pending and the history keeps its
    // single entry.
    EXPECT_FALSE(again->has_value());
    EXPECT_FALSE(session.has_prepared_edit());
    EXPECT_EQ(session.exposure_history().undo().size(), 1u);

    // Undo sends the entry's before side; a new edit then empties redo.
    accept_exposure(session, processor, session.prepare_exposure_undo(session.document()));
    EXPECT_EQ(exposed_targets(session.document().state()), all);
    EXPECT_TRUE(session.can_redo_exposure());
    EXPECT_FALSE(session.can_undo_exposure());
    // All targets are exposed again after the undo, so the policy alone makes this an edit.
    accept_exposure(session, processor, session.prepare_exposure(session.document(), all, Policy::Manual));
    EXPECT_EQ(session.document().state().new_target_policy, Policy::Manual);
    EXPECT_FALSE(session.can_redo_exposure());
    // Hiding and undoing once more leaves the policy entry in undo and this one in redo, so the
    // steps below can see whether both lists survive.
    accept_exposure(session, processor, session.prepare_exposure(session.document(), fewer, std::nullopt));
    accept_exposure(session, processor, session.prepare_exposure_undo(session.document()));
    ASSERT_TRUE(session.can_undo_exposure() && session.can_redo_exposure());

    // A value change that leaves inventory and bindings alone keeps both lists.
    const ControlWire level{
        ControlWire::Parameter{synth::ParameterKey{synth::NodeId{1}, *synth::ParameterId::parse("level")},
                               std::bit_cast<std::uint32_t>(0.25f)}};
    auto value = session.prepare_control_values(session.document(), "level", std::vector{level}, automatic());
    ASSERT_TRUE(value.has_value()) << value.error().message();
    ASSERT_TRUE(round_trip(session, processor, *value).has_value());
    EXPECT_TRUE(session.can_undo_exposure() && session.can_redo_exposure());

    // An import with a new target set clears both.
    auto import = session.prepare_import(session.document(), edit_to(session, test_patch(2)), fewer, Policy::Manual);
    ASSERT_TRUE(import.has_value()) << import.error().message();
    ASSERT_TRUE(round_trip(session, processor, *import).has_value());
    EXPECT_FALSE(session.can_undo_exposure());
    EXPECT_FALSE(session.can_redo_exposure());
    // The import replaced the target set, so the session keeps one exposure record for it.
    ASSERT_EQ(session.exposure_records().size(), 1u);

    // Undoing the import keeps its record (the entry is in redo); a different
    // commit then drops it at installation.
    auto undo = session.prepare_undo(session.document(), automatic());
    ASSERT_TRUE(undo.has_value() && undo->has_value());
    ASSERT_TRUE(round_trip(session, processor, **undo).has_value());
    EXPECT_EQ(session.exposure_records().size(), 1u);
    // A new commit ends the chance to redo the import, so its record has no further use.
    auto other = session.prepare_transaction(session.document(), edit_to(session, test_patch(1)), automatic());
    ASSERT_TRUE(other.has_value()) << other.error().message();
    ASSERT_TRUE(round_trip(session, processor, *other).has_value());
    EXPECT_TRUE(session.exposure_records().empty());

    // A reload starts without exposure history.
    accept_exposure(session, processor, session.prepare_exposure(session.document(), fewer, std::nullopt));
    ASSERT_TRUE(session.can_undo_exposure());
    ASSERT_TRUE(reload_from(session, processor).has_value());
    EXPECT_FALSE(session.can_undo_exposure());
}

}  // namespace
}  // namespace orrin::service::editor
