/*
 * Drives the editor session's slot for one prepared edit against a processor double and checks
 * what each outcome does to that slot. An edit is prepared into a ticket, transferred to obtain a
 * request identity, and then settled by accept_result, reconcile or a reload. The double changes
 * its document when answer() is called, not when a request is sent, so the tests can place other
 * events in between. Answers that do not fit keep the edit, while an acceptance, the processor's
 * own refusals, a successful reconcile and a reload empty the slot.
 */
#include <gtest/gtest.h>

#include <limits>

#include "orrin/service/editor/session/session.hpp"
#include "processor_double.hpp"

namespace orrin::service::editor {
namespace {

using testing::automatic;
using testing::edit_to;
using testing::open_session;
using testing::ProcessorDouble;
using testing::test_patch;

std::string error_text(const EditorSessionError& error) { return error.message(); }

// Turns a result into text so that a single EXPECT_EQ catches both a wrong message and a missing
// refusal: success gives "accepted", which none of the expected texts equals.
template <class T>
std::string refusal(const Result<T, EditorSessionError>& result) {
    return result.has_value() ? std::string("accepted") : result.error().message();
}

// The two values accept_result needs together: the session's own ticket for the edit and the
// identity the sender gave to the request.
struct Prepared {
    PreparedEditTicket ticket;
    RequestTicket identity;
};

// Leaves the session with an edit that is sent but not yet answered. The checks are EXPECT because
// the fatal ASSERT macros can only be used in functions returning void.
Prepared prepare_and_send(EditorSession& session, ProcessorDouble& processor, std::uint32_t lfos) {
    auto ticket = session.prepare_transaction(session.document(), edit_to(session, test_patch(lfos)), automatic());
    EXPECT_TRUE(ticket.has_value()) << error_text(ticket.error());
    auto identity = transfer_prepared_edit(session, *ticket, processor.sender());
    EXPECT_TRUE(identity.has_value());
    return Prepared{*ticket, *identity};
}

TEST(PreparedEdits, OnlyTheMatchingAnswerIsAccepted) {
    ProcessorDouble processor(test_patch(0));
    EditorSession session = open_session(processor);

    // A second prepare, while the first is prepared and once it is sent.
    auto first = session.prepare_transaction(session.document(), edit_to(session, test_patch(1)), automatic());
    ASSERT_TRUE(first.has_value());
    // The slot is taken from prepare onwards, so the second prepare is refused even though nothing
    // has been sent yet.
    EXPECT_EQ(refusal(session.prepare_transaction(session.document(), edit_to(session, test_patch(2)), automatic())),
              "an editor admission is awaiting its host result");
    auto identity = transfer_prepared_edit(session, *first, processor.sender());
    ASSERT_TRUE(identity.has_value());
    // An undo needs the same slot, so it gets the same refusal after the send as an edit got
    // before it.
    EXPECT_EQ(refusal(session.prepare_undo(session.document(), automatic())),
              "an editor admission is awaiting its host result");
    // Neither refused prepare disturbed the first edit: it keeps its ticket number and now also
    // holds the identity of its request.
    EXPECT_EQ(session.pending()->number, first->number);
    EXPECT_EQ(session.pending()->sent, *identity);

    // A wrong request number, then the right one.
    const ResultWire answer = processor.answer();
    // Taken from the real identity with one number added, so the request number is the sole
    // difference the session can refuse on.
    RequestTicket other = *identity;
    ++other.number;
    EXPECT_EQ(refusal(session.accept_result(*first, other, answer)), "response belongs to a different editor request");
    ASSERT_TRUE(session.has_prepared_edit());
    // A reservation's answer to an admission.
    EXPECT_EQ(refusal(session.accept_result(*first, *identity, ResultWire{ResultWire::Reserved{}})),
              "response does not match the prepared operation");
    // The genuine answer still works after two mismatched ones, which shows that neither of them
    // consumed the edit.
    ASSERT_TRUE(session.accept_result(*first, *identity, answer).has_value());
    // Acceptance empties the slot but stays within the same session, so a repeated answer reads as
    // no longer pending and not as another session's.
    EXPECT_EQ(refusal(session.accept_result(*first, *identity, answer)), "prepared edit is no longer pending");
}

TEST(PreparedEdits, RefusalsConsumeTheEditAndMismatchesKeepIt) {
    ProcessorDouble processor(test_patch(0));
    EditorSession session = open_session(processor);

    // A local commit between prepare and accept.
    Prepared moved = prepare_and_send(session, processor, 1);
    // Committing straight to the local history moves it past the state the edit was prepared on.
    // Installing the processor's answer now would put it on top of a step it does not know, so it
    // is refused and the edit stays.
    ASSERT_TRUE(session.edits().commit(edit_to(session, test_patch(2))).has_value());
    EXPECT_EQ(refusal(session.accept_result(moved.ticket, moved.identity, processor.answer())),
              "prepared editor history changed before completion");
    EXPECT_TRUE(session.has_prepared_edit());

    // The processor's refusals drop it.
    struct Row {
        // A refusal built by hand, paired with the message the session must give for it. The
        // double's answer() is not asked in these rows.
        ResultWire result;
        std::string text;
    };
    const Row rows[] = {
        {ResultWire{ResultWire::StaleHost{}},
         "the host document or allocation history changed; reload before applying this edit"},
        {ResultWire{ResultWire::Unsupported{}}, "unsupported editor request"},
        {ResultWire{ResultWire::Rejected{}}, "host admission rejected: processor rejected editor request"},
        {ResultWire{ResultWire::Invalid{}}, "host admission rejected: processor rejected invalid editor request"},
    };
    // Each refusal consumes its edit, so every row gets a new processor and session.
    for (const auto& row : rows) {
        ProcessorDouble fresh(test_patch(0));
        EditorSession s = open_session(fresh);
        Prepared p = prepare_and_send(s, fresh, 1);
        EXPECT_EQ(refusal(s.accept_result(p.ticket, p.identity, row.result)), row.text);
        EXPECT_FALSE(s.has_prepared_edit());
    }
}

TEST(PreparedEdits, ReloadStartsANewSessionAndReconcileRefusesOlderSnapshots) {
    ProcessorDouble processor(test_patch(0));
    EditorSession session = open_session(processor);
    Prepared old = prepare_and_send(session, processor, 1);
    // Calling answer() advances the processor's authoring number from 1 to 2 while the session
    // still holds 1. The value is kept to be offered again after the reconcile.
    const ResultWire answer = processor.answer();  // lost: the view reconciles

    // reconcile with a snapshot older than what the session holds.
    ProcessorDouble older(test_patch(0));
    // Opened after the processor moved on, so this session starts at authoring number 2, ahead of
    // the snapshot taken from the untouched double.
    EditorSession ahead = open_session(processor);
    Prepared pending = prepare_and_send(ahead, processor, 2);
    HostSnapshot stale = older.snapshot();
    // Number 1 is below the 2 that the session holds, so reconcile must not go back to it. The
    // document and the prepared edit both stay as they were.
    stale.authoring = AuthoringRevision{9, 1};
    const auto authoring = ahead.document().authoring;
    EXPECT_EQ(ahead.reconcile(pending.ticket, stale).error().kind(), EditorSessionError::Kind::StaleHost);
    EXPECT_EQ(ahead.document().authoring, authoring);
    EXPECT_TRUE(ahead.has_prepared_edit());

    // reconcile with the processor's newer document adopts it.
    ASSERT_TRUE(session.reconcile(old.ticket, processor.snapshot()).has_value());
    EXPECT_EQ(session.document().authoring, processor.authoring());
    EXPECT_FALSE(session.has_prepared_edit());
    // The reconcile began a new session identity, so the late answer is refused because of its
    // ticket, before it could be installed a second time. Numbering starts again at 1 as well.
    EXPECT_EQ(refusal(session.accept_result(old.ticket, old.identity, answer)),
              "prepared edit belongs to a different editor session");
    EXPECT_EQ(session.next_number(), 1u);

    // reload: tickets of before are another session's, numbers start at 1.
    auto ticket = session.prepare_transaction(session.document(), edit_to(session, test_patch(2)), automatic());
    ASSERT_TRUE(ticket.has_value());
    EXPECT_EQ(ticket->number, 1u);
    auto prepared = session.take_prepared_edit(*ticket);
    ASSERT_TRUE(prepared.has_value());
    // The edit was prepared but not transferred, so it has no request identity yet.
    EXPECT_FALSE((*prepared)->sent.has_value());
    // A reload drops the prepared edit: its ticket names another session.
    ASSERT_TRUE(reload_from(session, processor).has_value());
    EXPECT_FALSE(session.has_prepared_edit());
    EXPECT_EQ(refusal(session.take_prepared_edit(*ticket)), "prepared edit belongs to a different editor session");
}

TEST(PreparedEdits, NumbersAndRevisionsNeverReachTheirLimit) {
    ProcessorDouble processor(test_patch(0));
    EditorSession session = open_session(processor);
    // At the largest 64-bit value the next increment would wrap to 0 and numbers could repeat, so
    // prepare refuses and leaves the slot empty.
    session.set_next_number_for_testing(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(
        session.prepare_transaction(session.document(), edit_to(session, test_patch(1)), automatic()).error().kind(),
        EditorSessionError::Kind::RevisionsExhausted);
    EXPECT_FALSE(session.has_prepared_edit());
}

TEST(PreparedEdits, PrepareOperationsCheckTheShownDocument) {
    ProcessorDouble processor(test_patch(0));
    EditorSession session = open_session(processor);
    // Undo with an empty history: no ticket, nothing prepared.
    auto nothing = session.prepare_undo(session.document(), automatic());
    ASSERT_TRUE(nothing.has_value());
    EXPECT_FALSE(nothing->has_value());
    EXPECT_FALSE(session.has_prepared_edit());

    // An unchanged import.
    auto same = session.edits().begin("same").replace_sound(nullptr, std::nullopt);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(refusal(session.prepare_import(session.document(), std::move(same).value(), {},
                                             synth_host::NewTargetPolicy::Automatic)),
              "sound import requires a changed sound");

    // A document one authoring number ahead of the session's.
    ASSERT_TRUE(session.edits().commit(edit_to(session, test_patch(1))).has_value());
    HostDocument ahead = session.document();
    // The caller's document is compared with the session's own, so a copy that is one number ahead
    // is as stale as one behind.
    ++ahead.authoring.number;
    EXPECT_EQ(session.prepare_transaction(ahead, edit_to(session, test_patch(2)), automatic()).error().kind(),
              EditorSessionError::Kind::StaleHost);
    EXPECT_EQ(session.prepare_import(ahead, edit_to(session, test_patch(2)), {}, synth_host::NewTargetPolicy::Automatic)
                  .error()
                  .kind(),
              EditorSessionError::Kind::StaleHost);
    EXPECT_EQ(session.prepare_undo(ahead, automatic()).error().kind(), EditorSessionError::Kind::StaleHost);
    EXPECT_FALSE(session.has_prepared_edit());
}

TEST(PreparedEdits, ADocumentLeftUninstalledEndsInStaleHostAndAReloadWorks) {
    ProcessorDouble processor(test_patch(0));
    EditorSession session = open_session(processor);
    // The processor's document moves on without this session's knowledge (an
    // answer that was not installed here).
    EditorSession elsewhere = open_session(processor);
    // The double answers the last request it was sent, so this one has to be answered before the
    // other session sends, or it would be overwritten.
    Prepared lost = prepare_and_send(elsewhere, processor, 1);
    (void)lost;
    (void)processor.answer();
    // The next request meets the processor's refusal; a reload then works.
    Prepared next = prepare_and_send(session, processor, 2);
    // Preparing succeeded because the session checks against its own document. The request expects
    // authoring number 1 while the processor is at 2, so the mismatch shows up in the answer.
    EXPECT_EQ(session.accept_result(next.ticket, next.identity, processor.answer()).error().kind(),
              EditorSessionError::Kind::StaleHost);
    EXPECT_FALSE(session.has_prepared_edit());
    ASSERT_TRUE(reload_from(session, processor).has_value());
    EXPECT_EQ(session.document().authoring, processor.authoring());
    // The same patch is prepared again after the reload, now with the processor's current
    // authoring number as its basis.
    Prepared after = prepare_and_send(session, processor, 2);
    auto accepted = session.accept_result(after.ticket, after.identity, processor.answer());
    ASSERT_TRUE(accepted.has_value()) << error_text(accepted.error());
    EXPECT_EQ(session.edits().current().patch()->document, test_patch(2));
}

// Transfer needs the edit to be in its slot again once the sender returns, since the identity is
// stored there. If the send itself emptied the slot, the process stops instead of returning an
// identity with no edit.
TEST(PreparedEditsDeath, ASlotEmptiedDuringTheSendStops) {
    ProcessorDouble processor(test_patch(0));
    EditorSession session = open_session(processor);
    auto ticket = session.prepare_transaction(session.document(), edit_to(session, test_patch(1)), automatic());
    ASSERT_TRUE(ticket.has_value());
    // A sender that settles the edit behind the transfer's back.
    auto settling = [&](const RequestWire&) -> Result<RequestTicket, EditorSessionError> {
        // The snapshot has the same authoring number as the session. It is not older, so reconcile
        // succeeds and empties the slot in the middle of the send.
        EXPECT_TRUE(session.reconcile(*ticket, processor.snapshot()).has_value());
        return RequestTicket{1, 2, 1};
    };
    EXPECT_DEATH((void)transfer_prepared_edit(session, *ticket, settling), "matching retained edit");
}

}  // namespace
}  // namespace orrin::service::editor
