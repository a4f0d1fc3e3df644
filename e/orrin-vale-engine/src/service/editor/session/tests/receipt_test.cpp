/*
 * Checks that the session compares a processor's receipt with what was asked, by altering one
 * aspect of a genuine answer at a time. Each row runs a full prepare and transfer, takes the
 * double's real answer and passes it through forge(), which decodes the document, applies the
 * row's change and encodes it again. A refused forgery must leave the session as it was, so the
 * untouched answer is accepted afterwards. The last test calls the record comparison directly,
 * without a session.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "orrin/service/editor/session/receipts.hpp"
#include "orrin/synth_host/state/history.hpp"
#include "processor_double.hpp"

namespace orrin::service::editor {
namespace {

using testing::automatic;
using testing::document_wire;
using testing::edit_to;
using testing::open_session;
using testing::ProcessorDouble;
using testing::test_patch;

// What a forged receipt changes in the processor's genuine answer.
struct Forged {
    // References to the decoded copies inside forge(), so a row's change acts on them in place and
    // is encoded afterwards.
    State& state;
    SessionRevision& session;
    AuthoringRevision& authoring;
};
using Forgery = std::function<void(Forged)>;

// Changes the decoded state and not its text, so a forged receipt still parses and has to be
// refused for what it says.
ResultWire forge(const ResultWire& genuine, const Forgery& change) {
    // Works on a copy because check_rows offers the genuine answer again after the forged one.
    ResultWire result = genuine;
    DocumentWire* document = nullptr;
    // Admissions and reservations both carry a document, so one function serves both. The pointer
    // refers into the copy, and writing through it changes the result that is returned.
    if (auto* admitted = std::get_if<ResultWire::Admitted>(&result.value)) document = &admitted->document;
    if (auto* reserved = std::get_if<ResultWire::Reserved>(&result.value)) document = &reserved->document;
    auto state = synth_host::parse_host_state(document->state);
    EXPECT_TRUE(state.has_value());
    SessionRevision session = document->revision.session_revision().value();
    AuthoringRevision authoring = document->authoring.authoring_revision().value();
    change(Forged{*state, session, authoring});
    *document = document_wire(*state, session, authoring);
    return result;
}

// A target of the edited sound that an automatic processor binds and a
// manual one leaves unbound.
synth_host::HostTarget new_target_of_edit() {
    // Finds the target by running the edit on a separate double and comparing the bindings before
    // and after, so the rows do not depend on which target the builder picks.
    ProcessorDouble processor(test_patch(0));
    // Has to be a copy: answer() replaces the double's whole current state.
    const auto before = processor.current().state.bindings;
    EditorSession session = open_session(processor);
    auto ticket = session.prepare_transaction(session.document(), edit_to(session, test_patch(1)), automatic());
    EXPECT_TRUE(ticket.has_value());
    EXPECT_TRUE(transfer_prepared_edit(session, *ticket, processor.sender()).has_value());
    (void)processor.answer();
    // Picks the first filled slot whose target was not bound before the edit. Vacant slots are
    // skipped.
    for (const auto& slot : processor.current().state.bindings)
        if (slot && std::find(before.begin(), before.end(), slot) == before.end()) return *slot;
    ADD_FAILURE() << "the edit adds no target";
    // Reached only after the failure above; it gives the function a value to return.
    return synth_host::HostTarget::macro(1);
}

// Fills the first vacant slot and leaves the others alone, so the receipt differs by exactly one
// binding.
void bind(State& state, const synth_host::HostTarget& target) {
    for (auto& slot : state.bindings) {
        if (slot) continue;
        slot = target;
        return;
    }
    ADD_FAILURE() << "no vacant slot";
}

// One forgery and the refusal it must produce, where an empty text means that the receipt is
// accepted.
struct Row {
    const char* what;
    Forgery change;
    std::string_view text;       // empty: accepted
    // Needed when the forgery adds a binding: under automatic bindings the processor would bind
    // that target itself, and the extra one would not stand out as unrequested.
    bool explicit_none = false;  // sent with an explicit empty target list
};

// Every row: the forged receipt gives its text and keeps the prepared edit,
// after which the genuine answer is still accepted.
void check_rows(bool reserve, const std::vector<Row>& rows) {
    // Each row starts from a new double and session. A failing ASSERT returns from the whole
    // function, so the rows after it do not run.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ProcessorDouble processor(test_patch(0));
        EditorSession session = open_session(processor);
        auto transaction = session.edits().begin("edit");
        // Sets the next free node to 300, which reserves up to 299. Both kinds of request
        // therefore carry a history that the receipt has to include.
        transaction.reservations().node = 300;
        // Leaving the sound unchanged makes the transaction a pure reservation, while replacing
        // the patch makes it a sound admission that carries the same reservation.
        auto edit = reserve ? std::move(transaction).replace_sound(nullptr, std::nullopt)
                            : std::move(transaction).replace_patch(test_patch(1));
        ASSERT_TRUE(edit.has_value());
        auto ticket = session.prepare_transaction(
            session.document(), std::move(edit).value(),
            row.explicit_none ? BindingsWire{BindingsWire::Mode::Explicit, {}, {}} : automatic());
        ASSERT_TRUE(ticket.has_value()) << ticket.error().message();
        auto identity = transfer_prepared_edit(session, *ticket, processor.sender());
        ASSERT_TRUE(identity.has_value());
        const ResultWire genuine = processor.answer();
        const auto before = session.document().authoring;
        auto accepted = session.accept_result(*ticket, *identity, forge(genuine, row.change));
        // An accepted receipt has consumed the edit, so the genuine answer can no longer be
        // offered and the row ends here.
        if (row.text.empty()) {
            EXPECT_TRUE(accepted.has_value()) << accepted.error().message();
            continue;
        }
        ASSERT_FALSE(accepted.has_value());
        EXPECT_EQ(accepted.error().message(), row.text);
        EXPECT_TRUE(session.has_prepared_edit());
        EXPECT_EQ(session.document().authoring, before);
        // Revision 0 means that no step entered the local history, so the refusal came before
        // anything was installed.
        EXPECT_EQ(session.edits().revision(), 0u);
        // Goes further than has_prepared_edit: the kept edit must still be complete enough to
        // accept the real answer.
        auto genuine_accepted = session.accept_result(*ticket, *identity, genuine);
        EXPECT_TRUE(genuine_accepted.has_value()) << genuine_accepted.error().message();
    }
}

TEST(ReceiptChecks, AdmissionReceiptsAreWhatWasAsked) {
    const auto target = new_target_of_edit();
    // The double starts both revisions at number 1, so a genuine admission carries 2 and 2. Adding
    // one to authoring gives 3, a step too far, and setting the session number to 1 names a
    // revision the session already holds.
    check_rows(
        false,
        {
            {"genuine", [](Forged) {}, ""},
            {"authoring +2", [](Forged f) { ++f.authoring.number; }, kInvalidAdmissionReceipt},
            {"session revision already admitted", [](Forged f) { f.session.number = 1; }, kInvalidAdmissionReceipt},
            {"policy changed",
             [](Forged f) {
                 // Only the policy differs; the history is written back as it was, so the refusal
                 // concerns the bindings.
                 f.state.new_target_policy = synth_host::NewTargetPolicy::Manual;
                 f.state.store_allocation_history(f.state.allocation_history());
             },
             kUnrequestedBindingAdmission},
            {"history of the sound alone",
             [](Forged f) { f.state.store_allocation_history(synth_host::infer_allocation_history(f.state)); },
             kDiscardedAllocationHistory},
            {"more reserved than asked",
             [](Forged f) {
                 // An admission may come back with more identities reserved than were asked for,
                 // and the row expects acceptance. The reservation test below refuses the same
                 // change.
                 auto history = f.state.allocation_history();
                 history.maximum_node = 5000;
                 f.state.store_allocation_history(history);
             },
             ""},
            {"another sound",
             [](Forged f) {
                 // The history is saved before the rename and stored after it, so the sound is the
                 // one thing that differs from the request.
                 const auto history = f.state.allocation_history();
                 f.state.patch.name = "another";
                 f.state.store_allocation_history(history);
             },
             kUnrequestedSoundAdmission},
            {"one more exposed target", [target](Forged f) { bind(f.state, target); }, kUnrequestedBindingAdmission,
             true},
        });
}

TEST(ReceiptChecks, ReservationReceiptsChangeOnlyTheHistory) {
    // A genuine reservation moves authoring from 1 to 2 and leaves the session revision at 1.
    // Taking one off authoring claims that nothing changed although node identities were added,
    // and adding one to the session revision claims an admission that did not happen.
    check_rows(true, {
                         {"genuine", [](Forged) {}, ""},
                         {"authoring unchanged though identities are new", [](Forged f) { --f.authoring.number; },
                          kInvalidReservationReceipt},
                         {"moved session revision", [](Forged f) { ++f.session.number; }, kInvalidReservationReceipt},
                         {"more reserved than asked",
                          [](Forged f) {
                              // A reservation's history has to match what was asked, so a maximum
                              // of 5000 in place of 299 is refused here.
                              auto history = f.state.allocation_history();
                              history.maximum_node = 5000;
                              f.state.store_allocation_history(history);
                          },
                          kUnrequestedAllocationHistory},
                         {"policy changed",
                          [](Forged f) {
                              // The same change as in the admission rows, but with a different
                              // text: a reservation may not touch bindings at all.
                              f.state.new_target_policy = synth_host::NewTargetPolicy::Manual;
                              f.state.store_allocation_history(f.state.allocation_history());
                          },
                          kBindingHistoryChanged},
                         {"added node",
                          [](Forged f) {
                              const auto history = f.state.allocation_history();
                              f.state.patch.nodes.push_back(testing::lfo_node(60));
                              auto grown = history;
                              grown.maximum_node = std::max<std::uint32_t>(history.maximum_node.value_or(0), 60);
                              f.state.store_allocation_history(history);
                          },
                          kTopologyChanged},
                         {"renamed sound",
                          [](Forged f) {
                              // A rename leaves the nodes alone, so it is reported as a change of
                              // the sound's structure and not of its topology.
                              const auto history = f.state.allocation_history();
                              f.state.patch.name = "another";
                              f.state.store_allocation_history(history);
                          },
                          kSoundStructureChanged},
                     });
}

TEST(ReceiptChecks, LastValuesCountOnlyForRecordsTheBasisHeld) {
    State basis;
    const auto target = synth_host::HostTarget::macro(1);
    // The basis holds this record for slot 3. The variants below each change one field, so every
    // expectation rests on a single difference.
    synth_host::RetiredBinding held{3, target, 10, 20, {}};
    basis.retired_bindings.push_back(held);
    synth_host::RetiredBinding changed = held;
    changed.last_active_physical_bits = 11;
    // The same target and values in slot 4, which the basis does not hold. Sharing a target is
    // therefore not enough for a record to count as already held.
    synth_host::RetiredBinding fresh{4, target, 10, 20, {}};
    synth_host::RetiredBinding fresh_changed = fresh;
    fresh_changed.last_active_normalized_bits = 99;
    synth_host::RetiredBinding other_slot = held;
    other_slot.slot = 5;

    EXPECT_TRUE(binding_record_matches(basis, held, held));
    EXPECT_FALSE(binding_record_matches(basis, held, changed));        // already retired: values kept
    EXPECT_TRUE(binding_record_matches(basis, fresh, fresh_changed));  // retires now: any last values
    // The slot is part of a record's identity, so a different one never matches, whatever the last
    // values are.
    EXPECT_FALSE(binding_record_matches(basis, held, other_slot));
    // Dormant records count as held just like retired ones, so their last values are fixed too.
    State dormant;
    dormant.dormant_bindings.push_back(held);
    EXPECT_FALSE(binding_record_matches(dormant, held, changed));
}

}  // namespace
}  // namespace orrin::service::editor
