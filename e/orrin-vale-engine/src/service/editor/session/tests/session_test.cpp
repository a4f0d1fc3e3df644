/*
 * Runs whole edits through the session and a processor double, from prepare through transfer and
 * answer to acceptance, and checks that both sides agree afterwards. The first test builds one
 * history step by step: an edit, an import, then undo and redo, each sent as a request of its own.
 * The second covers transactions that reserve identities without changing the sound. The steps
 * depend on their order, because each one starts from the document and history the previous one
 * left.
 */
#include <gtest/gtest.h>

#include "orrin/base/error.hpp"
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

std::string text_of(const EditorSessionError& error) { return error.message(); }

TEST(EditorSessionFlow, EditImportUndoAndRedoTravelThroughTheProcessor) {
    ProcessorDouble processor(test_patch(0));
    EditorSession session = open_session(processor);
    EXPECT_EQ(session.next_number(), 1u);

    // An edit: prepare, send once, accept, then the status polls.
    auto ticket = session.prepare_transaction(session.document(), edit_to(session, test_patch(1)), automatic());
    ASSERT_TRUE(ticket.has_value()) << text_of(ticket.error());
    ASSERT_TRUE(std::holds_alternative<RequestWire::Admit>(session.pending()->request.value));
    auto sent = transfer_prepared_edit(session, *ticket, processor.sender());
    ASSERT_TRUE(sent.has_value());
    // Transferring the same ticket again returns the stored identity without calling the sender,
    // so a repeated call cannot send an edit twice. The send count stays at 1.
    auto again = transfer_prepared_edit(session, *ticket, processor.sender());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *sent);
    EXPECT_EQ(processor.sends(), 1u);
    EXPECT_TRUE(session.awaits_admission());
    auto flag = session.accept_result(*ticket, *sent, processor.answer());
    ASSERT_TRUE(flag.has_value()) << text_of(flag.error());
    // The flag is true because a new sound was admitted and still has to be installed; a
    // reservation gives false.
    EXPECT_TRUE(*flag);
    EXPECT_FALSE(session.has_prepared_edit());
    EXPECT_EQ(session.document().authoring, processor.authoring());
    EXPECT_EQ(session.edits().current().patch()->document, test_patch(1));
    EXPECT_EQ(session.edits().revision(), 1u);

    // The new document is admitted but not yet rendered, so the poll reports no change. After
    // render() one poll reports it, and the next is quiet again.
    auto before = session.observe_status(processor.poll());
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(*before);
    processor.render();
    // The fallback is the opposite of the expected value here and on the next line, so a failed
    // poll fails the check as well.
    EXPECT_EQ(session.observe_status(processor.poll()).value_or(false), true);
    EXPECT_EQ(session.observe_status(processor.poll()).value_or(true), false);

    // An import with an explicit exposure.
    auto import = session.prepare_import(session.document(), edit_to(session, test_patch(2)), {},
                                         synth_host::NewTargetPolicy::Manual);
    ASSERT_TRUE(import.has_value()) << text_of(import.error());
    ASSERT_TRUE(std::holds_alternative<RequestWire::Import>(session.pending()->request.value));
    auto imported = round_trip(session, processor, *import);
    ASSERT_TRUE(imported.has_value()) << text_of(imported.error());
    EXPECT_EQ(session.document().state().new_target_policy, synth_host::NewTargetPolicy::Manual);
    // The import leaves a record of the exposure it replaced, and the undo below puts that
    // exposure back.
    EXPECT_EQ(session.exposure_records().size(), 1u);

    // Undoing the import gives the host controls back as they were.
    auto undo = session.prepare_undo(session.document(), automatic());
    ASSERT_TRUE(undo.has_value()) << text_of(undo.error());
    ASSERT_TRUE(undo->has_value());
    // Undoing an import is sent as an Import, since it has to restore the earlier policy as well
    // as the sound. The pointer refers into the pending request, so it is read before the round
    // trip settles that request.
    const auto* undo_request = std::get_if<RequestWire::Import>(&session.pending()->request.value);
    ASSERT_NE(undo_request, nullptr);
    EXPECT_EQ(undo_request->bindings.policy, synth_host::NewTargetPolicy::Automatic);
    auto undone = round_trip(session, processor, **undo);
    ASSERT_TRUE(undone.has_value()) << text_of(undone.error());
    EXPECT_EQ(session.edits().current().patch()->document, test_patch(1));
    EXPECT_EQ(session.document().state().new_target_policy, synth_host::NewTargetPolicy::Automatic);

    // Redo goes through the processor in the same way and brings back both parts of the import,
    // the patch and the Manual policy.
    auto redo = session.prepare_redo(session.document(), automatic());
    ASSERT_TRUE(redo.has_value() && redo->has_value());
    auto redone = round_trip(session, processor, **redo);
    ASSERT_TRUE(redone.has_value()) << text_of(redone.error());
    EXPECT_EQ(session.edits().current().patch()->document, test_patch(2));
    EXPECT_EQ(session.document().state().new_target_policy, synth_host::NewTargetPolicy::Manual);

    // Undoing a plain edit sends an Admit with the view's bindings.
    ASSERT_TRUE(round_trip(session, processor, *session.prepare_undo(session.document(), automatic()).value()));
    // The import has been undone once more, so the next step back is the plain edit. It changed no
    // policy and goes out as an Admit.
    auto plain = session.prepare_undo(session.document(), automatic());
    ASSERT_TRUE(plain.has_value() && plain->has_value());
    EXPECT_TRUE(std::holds_alternative<RequestWire::Admit>(session.pending()->request.value));
    auto plain_undone = round_trip(session, processor, **plain);
    ASSERT_TRUE(plain_undone.has_value()) << text_of(plain_undone.error());
    EXPECT_EQ(session.edits().current().patch()->document, test_patch(0));
    // Undo does not bring an old revision back. The six admissions of this test take the authoring
    // number from 1 to 7, while the sound ends where it began.
    EXPECT_EQ(session.document().authoring, processor.authoring());
}

TEST(EditorSessionFlow, ReservingTransactionsBecomeReserveRequests) {
    ProcessorDouble processor(test_patch(0));
    EditorSession session = open_session(processor);
    // Builds a new edit on each call, because prepare_transaction takes the edit over and the
    // refused attempt uses one up.
    const auto reserving = [&] {
        auto transaction = session.edits().begin("reserve");
        transaction.reservations().node = 400;
        auto edit = std::move(transaction).replace_sound(nullptr, std::nullopt);
        EXPECT_TRUE(edit.has_value());
        return std::move(edit).value();
    };
    // A reservation sends no sound, so explicit targets would have nothing to apply to. The
    // refusal leaves the slot free for the next prepare.
    BindingsWire named{BindingsWire::Mode::Explicit, {synth_host::HostTarget::macro(1)}, {}};
    auto refused = session.prepare_transaction(session.document(), reserving(), named);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(text_of(refused.error()), "binding edits require a sound admission");
    EXPECT_FALSE(session.has_prepared_edit());

    auto ticket = session.prepare_transaction(session.document(), reserving(), automatic());
    ASSERT_TRUE(ticket.has_value()) << text_of(ticket.error());
    ASSERT_TRUE(std::holds_alternative<RequestWire::Reserve>(session.pending()->request.value));
    const auto before = session.document().authoring;
    auto accepted = round_trip(session, processor, *ticket);
    ASSERT_TRUE(accepted.has_value()) << text_of(accepted.error());
    // Reserving changes the authoring number and the history but not the sound, so the flag is
    // false and no installation is awaited.
    EXPECT_FALSE(*accepted);
    EXPECT_EQ(session.document().authoring.number, before.number + 1);
    // The reservation names the next free node, 400, so the highest one taken is 399.
    EXPECT_EQ(session.document().allocations.maximum_node, 399u);
    EXPECT_FALSE(session.awaiting_installation().has_value());

    // Nothing new to reserve keeps the authoring revision.
    auto nothing = session.edits().begin("nothing");
    auto unchanged = std::move(nothing).replace_sound(nullptr, std::nullopt);
    ASSERT_TRUE(unchanged.has_value());
    auto second = session.prepare_transaction(session.document(), std::move(unchanged).value(), automatic());
    ASSERT_TRUE(second.has_value()) << text_of(second.error());
    ASSERT_TRUE(round_trip(session, processor, *second).has_value());
    EXPECT_EQ(session.document().authoring.number, before.number + 1);
}

}  // namespace
}  // namespace orrin::service::editor
