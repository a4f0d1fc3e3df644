// The view coordinator against a real processor and controller paired
// through the kit: snapshots, admissions, the local history and the status.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "hosted_pair.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/plugin/controller/services.hpp"
#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "orrin/service/editor/session/physical/baseline.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::plugin::coordinator {
namespace {

using editor_fixture::HostedPair;
using processor_testing::Output;
namespace sd = sound_design;

template <class T>
std::string failure_of(const T& r) {
    return r ? std::string("(success)") : std::string(r.error());
}

HistoryCommand rename_to(std::string name) {
    return command::SoundEdits{"Rename sound", {sd::SoundEdit{sd::edits::Rename{std::move(name)}}}};
}

// A coordinator driven by ticks 40 ms apart.
struct Driven {
    HostedPair pair;
    ViewCoordinator c;
    Instant now = Clock::now();

    Driven() { pair.connect(); }
    controller::ControllerShared& shared() { return *pair.shared; }
    synth_host::Owner& owner() { return pair.processor.owner(); }

    Status<Error> tick() {
        now += std::chrono::milliseconds(40);
        auto t = c.tick(shared(), now);
        c.frame_bookkeeping(now);
        return t;
    }
    // Ticks until `done` holds (at most 40 ticks); every failure is a test failure.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 40; ++i) {
            if (done()) return true;
            auto t = tick();
            EXPECT_TRUE(t) << failure_of(t);
            if (!t) return false;
        }
        return done();
    }
    bool opened() {
        return until([&] { return c.session.has_value() && c.observation.has_value(); });
    }
    // Applies `command` and ticks until its admission was answered.
    std::string admitted(HistoryCommand command) {
        EXPECT_TRUE(until([&] { return !c.busy(); }));
        auto applied = c.apply_history_command(std::move(command));
        if (!applied) return applied.error();
        EXPECT_TRUE(until([&] { return c.uncertain.has_value(); }));
        EXPECT_TRUE(until([&] { return !c.uncertain.has_value(); }));
        return c.status;
    }
    void render() {
        Output out(256);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(pair.processor.run(out), testing::host::kResultOk);
    }
    std::string host_sound_name() { return owner().state().patch.name; }
    // The host admits `patch` behind the editor's back (a raw admit, no candidate check).
    bool host_admits(const synth::Patch& patch) {
        const auto current = ed::RevisionDto::from(owner().authoring_revision());
        const ed::SoundWire sound{synth::patch_to_json(patch).value(),
                                  fx::effect_document_to_json(fx::EffectDocument{}).value()};
        const std::string admit =
            ed::write_request_payload({ed::RequestWire::Admit{current, sound, sound, {}, ed::BindingsWire{}}}).value();
        const auto ticket = controller::send_editor_request(shared(), admit);
        if (!ticket) return false;
        const auto answer = controller::take_editor_answer(shared(), *ticket);
        const auto* result = std::get_if<ed::EditorResult>(&answer);
        return result != nullptr && std::holds_alternative<ed::ResultWire::Admitted>(*result);
    }
};

TEST(Coordinator, AnEditGoesToTheProcessorAndOnlyItsAnswerCommitsTheHistory) {
    Driven d;
    d.pair.processor.start(256);
    // The first tick asks for the snapshot; a history command now is refused.
    ASSERT_TRUE(d.tick());
    ASSERT_TRUE(d.c.in_flight);
    EXPECT_EQ(d.c.in_flight->kind, RequestKind::Snapshot);
    EXPECT_EQ(failure_of(d.c.apply_history_command(command::Undo{})), kBusy);
    EXPECT_FALSE(d.c.pending);
    ASSERT_TRUE(d.opened());
    EXPECT_EQ(d.c.status, kReady);
    EXPECT_FALSE(d.c.history_available(false));

    const auto before = d.owner().authoring_revision();
    ASSERT_TRUE(d.c.apply_history_command(rename_to("Edited")));
    EXPECT_EQ(d.c.session->edits().undo_history().size(), 0u);  // nothing local before the answer
    EXPECT_TRUE(d.until([&] { return d.c.uncertain.has_value(); }));
    EXPECT_TRUE(d.until([&] { return !d.c.uncertain.has_value(); }));
    EXPECT_EQ(d.c.status, kAccepted);
    EXPECT_EQ(d.owner().authoring_revision().number, before.number + 1);  // one admission
    EXPECT_EQ(d.host_sound_name(), "Edited");
    EXPECT_EQ(d.c.session->edits().undo_history().size(), 1u);
    EXPECT_TRUE(d.c.history_available(false));
    EXPECT_FALSE(d.c.history_available(true));

    // The edited sound renders: blocks run, the watched status poll sees it.
    ASSERT_TRUE(d.c.session->awaiting_installation());
    d.render();
    EXPECT_TRUE(d.until([&] { return !d.c.session->awaiting_installation(); }));
    const auto rendered = d.owner().read_session_status();
    EXPECT_EQ(rendered.last_rendered, rendered.latest_admitted);

    // Undo and redo go to the processor the same way.
    EXPECT_EQ(d.admitted(command::Undo{}), kAccepted);
    EXPECT_NE(d.host_sound_name(), "Edited");
    EXPECT_TRUE(d.c.history_available(true));
    EXPECT_EQ(d.admitted(command::Redo{}), kAccepted);
    EXPECT_EQ(d.host_sound_name(), "Edited");

    // An edit that changes nothing.
    EXPECT_EQ(d.admitted(command::SoundEdits{"Nothing", {}}), kNoChanges);
    EXPECT_EQ(d.host_sound_name(), "Edited");
}

TEST(Coordinator, RefusedCommandsLeaveTheCoordinatorAsItWas) {
    Driven d;
    EXPECT_EQ(failure_of(d.c.apply_history_command(command::Undo{})), kWaitingForDocument);
    ASSERT_TRUE(d.opened());
    ASSERT_TRUE(d.until([&] { return !d.c.in_flight.has_value() || !blocks_edits(d.c.in_flight->kind); }));
    const std::uint64_t print = d.c.fingerprint(1);

    command::PhysicalValues stale;
    stale.session_number = d.c.session_number + 1;
    stale.transaction.emplace(d.c.session->edits().begin("Set"));
    command::Automation moved;
    moved.document = Identity{9, 9};
    const struct {
        HistoryCommand command;
        std::string_view text;
    } rows[] = {
        {std::move(stale), kSoundChanged},
        {command::PhysicalValues{}, kSoundChanged},
        {std::move(moved), kDocumentChanged},
        {command::Other{}, kNotADocumentEdit},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure_of(d.c.apply_history_command(row.command)), row.text);
        EXPECT_FALSE(d.c.pending);
        EXPECT_EQ(d.c.fingerprint(1), print);
    }
    // A history whose revision stamps ran out takes no undo or redo.
    const std::uint64_t revision = d.c.session->edits().revision();
    d.c.session->edits().set_revision_for_testing(sd::EditSession::kRevisionExhausted);
    EXPECT_EQ(failure_of(d.c.apply_history_command(command::Undo{})), kIdentitiesExhausted);
    EXPECT_EQ(failure_of(d.c.apply_history_command(command::Redo{})), kIdentitiesExhausted);
    EXPECT_FALSE(d.c.pending);
    d.c.session->edits().set_revision_for_testing(revision);

    // The fingerprint follows what the view shows, and the asking client.
    EXPECT_NE(d.c.fingerprint(2), print);
    d.c.status = "other";
    EXPECT_NE(d.c.fingerprint(1), print);

    // The held render diagnostics, whose output scope the page draws: each
    // change below moves the fingerprint to one not seen before.
    using service::editor::CollectedRenderDiagnostics;
    using service::editor::OutputScope;
    const std::vector<std::function<void(CollectedRenderDiagnostics&)>> changes = {
        [](CollectedRenderDiagnostics&) {},
        [](CollectedRenderDiagnostics& held) {
            held.output_scope = OutputScope{true, 0, std::nullopt};
        },
        [](CollectedRenderDiagnostics& held) { held.output_scope->dropped = 1; },
        [](CollectedRenderDiagnostics& held) { held.output_scope->connected = false; },
        [](CollectedRenderDiagnostics& held) { held.output_scope->frame.emplace(); },
        [](CollectedRenderDiagnostics& held) { held.output_scope->frame->left[7] = 0.25f; },
        [](CollectedRenderDiagnostics& held) { held.output_scope->frame->sequence = 2; },
        [](CollectedRenderDiagnostics& held) { held.health.dropped = 3; },
        [](CollectedRenderDiagnostics& held) { held.health.exhausted = true; },
        [](CollectedRenderDiagnostics& held) { held.status.installed.number += 1; },
        [](CollectedRenderDiagnostics& held) { held.evicted = 5; },
    };
    std::set<std::uint64_t> seen{d.c.fingerprint(1)};
    d.c.diagnostics.emplace();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i](*d.c.diagnostics);
        EXPECT_TRUE(seen.insert(d.c.fingerprint(1)).second) << "change " << i;
        EXPECT_EQ(d.c.fingerprint(1), d.c.fingerprint(1));
    }
    d.c.diagnostics_unavailable = true;
    EXPECT_TRUE(seen.insert(d.c.fingerprint(1)).second);
}

TEST(Coordinator, NestedOperationsFindTheSlotEmptyAndAPoisonedLockRefusesAll) {
    HostedPair pair;
    pair.connect();
    EditorOwner owner;
    std::string inner;
    auto outer = owner.with(*pair.shared, [&](ViewCoordinator& c) -> Status<Error> {
        c.status = "outer";
        auto nested = owner.with(*pair.shared, [](ViewCoordinator&) -> Status<Error> { return {}; });
        inner = failure_of(nested);
        return {};
    });
    EXPECT_TRUE(outer);
    EXPECT_EQ(inner, kBusy);
    // The coordinator went back into the slot.
    std::string kept;
    owner.inspect([&](std::optional<ViewCoordinator>& c) { kept = c ? c->status : "(empty)"; });
    EXPECT_EQ(kept, "outer");

    // An operation that leaves by an exception poisons the slot for good.
    try {
        (void)owner.with(*pair.shared, [](ViewCoordinator& c) -> Status<Error> {
            c.status = "thrown";
            throw 1;
        });
    } catch (int) {
    }
    EXPECT_EQ(failure_of(owner.with(*pair.shared, [](ViewCoordinator&) -> Status<Error> { return {}; })),
              kOwnerLockPoisoned);
}

TEST(Coordinator, AnotherSoundLoadedByTheHostResetsTheLocalHistory) {
    Driven d;
    d.pair.processor.start(256);
    ASSERT_TRUE(d.opened());
    EXPECT_EQ(d.admitted(rename_to("Mine")), kAccepted);
    d.render();
    // Detached, the coordinator stops its polls and the transport is free.
    d.c.detached = true;
    ASSERT_TRUE(d.until([&] { return !d.c.in_flight.has_value() && !d.c.busy(); }));
    const std::uint64_t session = d.c.session_number;

    // The host admits another sound behind the editor's back.
    ASSERT_TRUE(d.host_admits(synth::presets::warm_poly()));

    // A status poll sees the new revision, the snapshot answer rebuilds.
    d.c.detached = false;
    EXPECT_TRUE(d.until([&] { return d.c.session_number != session; }));
    EXPECT_EQ(d.c.status, kOtherSound);
    EXPECT_EQ(d.c.session->edits().undo_history().size(), 0u);
    EXPECT_FALSE(d.c.history_available(false));
    EXPECT_GT(d.c.refresh_counter, 0u);
}

TEST(Coordinator, AConnectionChangeAfterTheTransferLeavesTheEditToAReload) {
    Driven d;
    ASSERT_TRUE(d.opened());
    ASSERT_TRUE(d.c.apply_history_command(rename_to("Uncertain")));
    ASSERT_TRUE(d.until([&] { return d.c.in_flight && d.c.in_flight->kind == RequestKind::Transfer; }));
    ASSERT_TRUE(d.c.uncertain);
    const std::uint64_t connection = connection_number(d.shared());
    EXPECT_EQ(failure_of(d.c.reload_from_host(connection)), kBusy);
    // Without the request in flight, the edit of the current connection is not reloaded.
    {
        auto flight = std::exchange(d.c.in_flight, std::nullopt);
        EXPECT_EQ(failure_of(d.c.reload_from_host(connection)), kReconnectFirst);
        d.c.in_flight = flight;
    }

    // The host reconnects the two before the answer was taken.
    d.pair.controller_point->disconnect(d.pair.processor_point);
    d.pair.processor_point->disconnect(d.pair.controller_point);
    ASSERT_EQ(d.pair.processor_point->connect(d.pair.controller_point), testing::host::kResultOk);
    ASSERT_EQ(d.pair.controller_point->connect(d.pair.processor_point), testing::host::kResultOk);
    ASSERT_NE(connection_number(d.shared()), connection);
    ASSERT_TRUE(d.tick());
    EXPECT_EQ(d.c.status, kConnectionChanged);
    EXPECT_TRUE(d.c.uncertain);
    EXPECT_TRUE(d.until([&] { return !d.c.in_flight.has_value(); }));
    EXPECT_TRUE(d.c.uncertain);  // nothing resends it or rolls it back
    EXPECT_FALSE(d.c.history_available(false));

    // Reload reconciles with what the host holds.
    ASSERT_TRUE(d.c.reload_from_host(connection_number(d.shared())));
    EXPECT_TRUE(d.until([&] { return !d.c.reload_requested; }));
    EXPECT_EQ(d.c.status, kReloaded);
    EXPECT_FALSE(d.c.uncertain);
    EXPECT_EQ(d.c.session->edits().undo_history().size(), 0u);
}

TEST(Coordinator, ClosingGivesUpReadsButNeverATransfer) {
    Driven d;
    ASSERT_TRUE(d.opened());
    ASSERT_TRUE(d.until([&] { return d.c.in_flight && !blocks_edits(d.c.in_flight->kind); }));
    d.c.close(d.shared());
    EXPECT_TRUE(d.c.detached);
    EXPECT_FALSE(d.c.in_flight);
    EXPECT_FALSE(d.c.outstanding_work());
    // Detached, nothing more is polled.
    ASSERT_TRUE(d.tick());
    EXPECT_FALSE(d.c.in_flight);

    ASSERT_TRUE(d.c.apply_history_command(rename_to("Closing")));
    ASSERT_TRUE(d.until([&] { return d.c.in_flight && d.c.in_flight->kind == RequestKind::Transfer; }));
    d.c.close(d.shared());
    EXPECT_TRUE(d.c.in_flight);
    EXPECT_TRUE(d.c.outstanding_work());
    EXPECT_TRUE(d.until([&] { return !d.c.uncertain; }));
    EXPECT_EQ(d.c.status, kAccepted);
}

TEST(Coordinator, AnUnansweredRequestIsSentAgainAfter500msUnderItsTicket) {
    Driven d;
    ASSERT_TRUE(d.opened());
    ASSERT_TRUE(d.until([&] { return !d.c.busy() && !d.c.in_flight; }));
    // The processor's answers go nowhere for now.
    d.pair.processor_point->disconnect(d.pair.controller_point);
    d.c.needs_snapshot = true;
    ASSERT_TRUE(d.tick());
    ASSERT_TRUE(d.c.in_flight);
    const InFlightRequest sent = *d.c.in_flight;
    // Nothing else is sent while it waits, and it is sent again at 500 ms.
    for (int ms : {100, 200, 199}) {
        d.now += std::chrono::milliseconds(ms);
        ASSERT_TRUE(d.c.tick(d.shared(), d.now));
        EXPECT_EQ(d.c.in_flight->ticket, sent.ticket);
        EXPECT_EQ(d.c.in_flight->sent_at, sent.sent_at);
    }
    d.now += std::chrono::milliseconds(1);
    ASSERT_TRUE(d.c.tick(d.shared(), d.now));
    ASSERT_TRUE(d.c.in_flight);
    EXPECT_EQ(d.c.in_flight->ticket, sent.ticket);
    EXPECT_EQ(d.c.in_flight->sent_at, d.now);
    ASSERT_EQ(d.pair.processor_point->connect(d.pair.controller_point), testing::host::kResultOk);
}

TEST(Coordinator, AnswersOfAnotherShapeOrRefusalsAreReportedAndDropThePrivateWork) {
    Driven d;
    ASSERT_TRUE(d.opened());
    ASSERT_TRUE(d.until([&] { return !d.c.busy() && !d.c.in_flight; }));
    const ed::StatusDto status = d.c.observation->status;
    const ed::EditorResult status_answer = ed::ResultWire::Status{status};
    const ed::EditorResult stale = ed::failure_of(ed::FailureKind::StaleHost);
    const ed::EditorResult unsupported = ed::failure_of(ed::FailureKind::Unsupported);
    const struct {
        RequestKind kind;
        const ed::EditorResult& answer;
        std::string_view text;
    } rows[] = {
        {RequestKind::Snapshot, status_answer, kMismatchedAnswer},
        {RequestKind::PrivateDelivery, status_answer, kUnsupportedRequest},
        {RequestKind::Status, stale, kDocumentChanged},
        {RequestKind::Transfer, status_answer, kMissingPreparedEdit},
        {RequestKind::Snapshot, stale, kDocumentChanged},
        {RequestKind::FencedSnapshot, unsupported, kUnsupportedRequest},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.kind));
        d.c.batch.emplace();
        d.c.unbound.gesture.emplace();
        const InFlightRequest request{d.now, {}, row.kind};
        EXPECT_EQ(failure_of(d.c.apply_answer(d.shared(), request, row.answer)), row.text);
        const bool drops = row.kind == RequestKind::Snapshot || row.kind == RequestKind::FencedSnapshot ||
                           row.kind == RequestKind::PrivateDelivery;
        EXPECT_EQ(d.c.batch.has_value(), !drops);
        EXPECT_EQ(d.c.unbound.gesture.has_value(), !drops);
    }
}

// A single explicit value is checked against the shown sound before
// anything is prepared: out of its range, or a global of a binary32 law at a
// value binary32 cannot hold, it is refused at once.
TEST(Coordinator, ASingleExplicitValueIsCheckedBeforeItIsPrepared) {
    Driven d;
    ASSERT_TRUE(d.opened());
    ASSERT_TRUE(d.until([&] { return !d.c.busy(); }));
    const auto one = [&](ed::ControlWire value) {
        return command::PhysicalValues{.transaction = d.c.session->edits().begin("Set"),
                                       .session_number = d.c.session_number,
                                       .label = "Set",
                                       .values = {value}};
    };
    const auto global = [](synth::GlobalControl id, double value) {
        return ed::ControlWire{ed::ControlWire::Global{id, std::bit_cast<std::uint64_t>(value)}};
    };
    const std::uint32_t macro = d.c.session->edits().current().patch()->document.macros.front().id;
    const ed::ControlWire refused[] = {
        {ed::ControlWire::Macro64{macro, std::bit_cast<std::uint64_t>(1.5)}},
        global(synth::GlobalControl::Sustain, 0.1),  // binary32 holds 0.1f, not 0.1
    };
    for (const ed::ControlWire& value : refused) {
        EXPECT_EQ(failure_of(d.c.apply_history_command(one(value))), "invalid explicit physical control");
        EXPECT_FALSE(d.c.pending);
    }
    const ed::ControlWire held = global(synth::GlobalControl::Sustain, static_cast<double>(0.25f));
    ASSERT_TRUE(d.c.apply_history_command(one(held)));
    ASSERT_TRUE(d.c.pending);
    EXPECT_EQ(d.c.pending->controls, std::vector<ed::ControlWire>{ed::narrow_global_value(held)});
}

TEST(Coordinator, TheHostSlotSummaryNeedsOneDocumentEverywhere) {
    Driven d;
    EXPECT_FALSE(d.c.host_slot_summary());
    ASSERT_TRUE(d.opened());
    const auto summary = d.c.host_slot_summary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->document, d.c.session_doc);
    EXPECT_EQ(summary->exposed, d.c.observation->exposure.size());
    EXPECT_GT(summary->counts.bound, 0u);
    d.c.reload_requested = true;
    EXPECT_FALSE(d.c.host_slot_summary());
}

// The editor compiles its candidates with no budget: a sound with prepared
// sources passes the controller's check and is admitted.
TEST(Coordinator, AnEditOfASoundWithPreparedSourcesPassesTheControllersCheck) {
    Driven d;
    d.pair.processor.start(256);
    ASSERT_TRUE(d.opened());
    d.c.detached = true;
    ASSERT_TRUE(d.until([&] { return !d.c.in_flight.has_value() && !d.c.busy(); }));
    ASSERT_TRUE(d.host_admits(synth::presets::spectrum_pad()));
    d.render();
    d.c.detached = false;
    const std::uint64_t session = d.c.session_number;
    ASSERT_TRUE(d.until([&] { return d.c.session_number != session; }));
    EXPECT_EQ(d.admitted(rename_to("Mine")), kAccepted);
    EXPECT_EQ(d.host_sound_name(), "Mine");
}

// An admit's baseline is checked as well: an editor session whose document
// was prepared against another budget cannot send an edit of it.
TEST(Coordinator, AnAdmitWhoseBaselineIsOfAnotherBudgetIsRefusedAndNeverSent) {
    Driven d;
    d.pair.processor.start(256);
    ASSERT_TRUE(d.opened());
    ASSERT_TRUE(d.until([&] { return !d.c.busy(); }));
    const dsp::SynthesisBudget twin(controller::kControllerBudget);
    const ed::HostDocument& shown = d.c.observation->document;
    auto reopened =
        ed::EditorSession::open(ed::HostSnapshot{shown.state(), shown.session, shown.authoring, shown.status}, nullptr,
                                kHistorySteps, kHistoryBytes, &twin);
    ASSERT_TRUE(reopened) << reopened.error().message();
    d.c.session.emplace(std::move(reopened).value());
    const auto before = d.owner().authoring_revision();
    ASSERT_TRUE(d.c.apply_history_command(rename_to("Edited")));
    std::optional<std::string> refusal;
    for (int i = 0; i < 40 && !refusal && (d.c.pending || d.c.uncertain); ++i) {
        if (auto t = d.tick(); !t) refusal = t.error();
    }
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("have not been admitted to this resource pool"), std::string::npos) << *refusal;
    EXPECT_FALSE(d.c.session->awaits_admission());
    EXPECT_EQ(d.owner().authoring_revision(), before);
    EXPECT_NE(d.host_sound_name(), "Edited");
}

// An admit's and an import's candidate go through the controller's check of
// its budget account: one compiled against the controller's budget is sent
// and applied; one of another account, of equal or other limits, is refused
// with the check's text and nothing reaches the processor.
TEST(Coordinator, CandidatesOfAnotherBudgetAreRefusedByTheControllerAndNeverSent) {
    const dsp::SynthesisBudget twin(controller::kControllerBudget);
    const dsp::SynthesisBudget smaller(dsp::ResourceLimits{1u << 24, 10000});
    struct Case {
        const char* name;
        PendingKind kind;
        const dsp::SynthesisBudget* budget;  // none: the controller's own
    };
    for (const Case& row :
         {Case{"own admit", PendingKind::SoundEdit, nullptr}, Case{"own import", PendingKind::Import, nullptr},
          Case{"admit, same limits", PendingKind::SoundEdit, &twin},
          Case{"import, same limits", PendingKind::Import, &twin},
          Case{"admit, other limits", PendingKind::SoundEdit, &smaller},
          Case{"import, other limits", PendingKind::Import, &smaller}}) {
        SCOPED_TRACE(row.name);
        Driven d;
        d.pair.processor.start(256);
        ASSERT_TRUE(d.opened());
        ASSERT_TRUE(d.until([&] { return !d.c.busy(); }));
        synth::Patch patch = synth::presets::warm_poly();
        patch.name = "Candidate";
        const dsp::SynthesisBudget& budget = row.budget ? *row.budget : d.shared().budget;
        const auto program = synth::compile::compile_patch(patch, nullptr, &budget).value();
        auto edit = d.c.session->edits().begin("Candidate").replace_with_compiled(program);
        ASSERT_TRUE(edit) << edit.error().message();
        PendingEdit pending = PendingEdit::of(row.kind, "Candidate");
        pending.edit = std::move(edit).value();
        d.c.pending = std::move(pending);
        d.c.needs_snapshot = true;
        const auto before = d.owner().authoring_revision();

        std::optional<std::string> refusal;
        for (int i = 0; i < 40 && !refusal && (d.c.pending || d.c.uncertain); ++i) {
            if (auto t = d.tick(); !t) refusal = t.error();
        }
        if (!row.budget) {
            EXPECT_FALSE(refusal) << *refusal;
            EXPECT_EQ(d.c.status, kAccepted);
            EXPECT_EQ(d.host_sound_name(), "Candidate");
            EXPECT_EQ(d.owner().authoring_revision().number, before.number + 1);
            continue;
        }
        ASSERT_TRUE(refusal);
        EXPECT_NE(refusal->find("have not been admitted to this resource pool"), std::string::npos) << *refusal;
        // Not sent: no request in flight, the session holds no sent edit, the
        // host unchanged.
        EXPECT_FALSE(d.c.in_flight);
        EXPECT_FALSE(d.c.session->awaits_admission());
        EXPECT_EQ(d.owner().authoring_revision(), before);
        EXPECT_NE(d.host_sound_name(), "Candidate");
        EXPECT_EQ(d.shared().depth.load(), 0u);
    }
}

}  // namespace
}  // namespace orrin::plugin::coordinator
