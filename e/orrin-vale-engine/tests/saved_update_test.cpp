/*
 * Follows a saved-audio update from its start to the moment the authoring history moves, and
 * checks what is left when that road is cut short. SavedRig joins a performance state, a headless
 * session and a real control endpoint: a job's poll sends a command, pass() hands it to the
 * endpoint, serve() applies the admitted revision, and a later poll finds the receipt. Jobs see
 * the replay only through the snapshot last published, so a test publishes again after a change
 * they should notice. One test puts a real ReplaySourceOwner in the rig's place, and the last one
 * checks the usability condition on plain values.
 */
#include "orrin/service/performance/saved_update.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "orrin/service/performance/services.hpp"
#include "orrin/service/performance/tasks.hpp"
#include "orrin/service/playback/replay/saved_source_token.hpp"
#include "orrin/service/playback/replay/source_owner.hpp"
#include "orrin/synth/project/replay/controls/control_revision.hpp"
#include "performance_fixture.hpp"

namespace orrin::service {
namespace {

using namespace performance_test;
namespace sd = sound_design;

constexpr std::uint64_t kUpdateStream = 41;
constexpr std::uint64_t kUpdateBlock = 512;

// An open performance replaying on a headless session; the test plays the
// engine worker's part through a real saved-control endpoint.
struct SavedRig {
    // The order matters: the performance must be adopted before its head project can seed the
    // saved source, and publish(true) comes last because it reads the revision from the endpoint.
    SavedRig() {
        state.starter = JobStarter::create(std::make_shared<WakeListener>());
        EXPECT_TRUE(adopt_recorded_performance(state, chord_project(48000)));
        const auto& head = authoring().current().content->project;
        auto [control, render_side] = synth::ControlEndpoint::create(synth::SavedSource::create(*head), kUpdateBlock);
        // Read from control before the move into endpoint below; the local must not be used after
        // that. serve() later hands the target that holds this receipt to the render side.
        target.receipt = control.saved();
        source.emplace(std::move(render_side));
        endpoint.emplace(std::move(control), saved_source_token(head), state.identity, authoring_revision(authoring()),
                         kUpdateStream);
        publish(true);
    }

    PerformanceAuthoring& authoring() { return *state.authoring; }
    PlaybackSession& session() { return headless.session; }

    // The replay's status as its source owner publishes it.
    void publish(bool replaying) {
        // Starting from a default status, publish(false) announces a stopped replay without
        // touching the endpoint, so it also works once a test has reset it. publish(true) reads
        // the endpoint and needs it in place.
        PlaybackSnapshot status;
        if (replaying) {
            status.audio_running = status.performance_replay = true;
            status.replay_stream = kUpdateStream;
            // The snapshot keeps the binding as it is at this call. When an update moves the
            // endpoint from revision r to r + 1, publish(true) has to run again before the session
            // shows r + 1.
            status.saved_binding = std::pair{state.identity, endpoint->revision()};
            status.saved_controls_open = !endpoint->admitted();
        }
        session().publish_snapshot(status);
    }
    // The engine worker's saved-control step of one pass.
    void pass() {
        // Takes at most one command per call, so two queued commands need two passes. This step
        // and reclaim() both go through the endpoint, so pass() must not run after the endpoint
        // was reset.
        if (auto command = headless.receivers.saved_controls.try_recv()) endpoint->handle(std::move(*command));
        endpoint->reclaim();
    }
    // The render-ahead worker at a block boundary.
    void serve() { source->serve(target); }

    PerformanceTaskEvent poll(SavedUpdateJob& job) {
        return job.poll(state.identity, state.authoring ? &*state.authoring : nullptr, session(), state.starter);
    }
    // Polls once per "frame" with a worker pass between, until news or `until`.
    PerformanceTaskEvent drive(SavedUpdateJob& job, SavedUpdateState until = SavedUpdateState::Ended) {
        for (int i = 0; i < 10000; ++i) {
            PerformanceTaskEvent event = poll(job);
            // The state is checked after the poll and before the pass, so stopping at
            // AwaitingReceipt leaves the submission in the channel: the caller still owes one
            // pass() before the endpoint has admitted it. With the default Ended, a job that ends
            // without news stops the loop too.
            if (!std::holds_alternative<task_event::Nothing>(event) || job.state() == until) return event;
            pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the saved update never moved on";
        return task_event::Nothing{};
    }
    PerformanceTaskEvent drive_slot(SavedUpdateState until = SavedUpdateState::Ended) {
        for (int i = 0; i < 10000; ++i) {
            PerformanceTaskEvent event = poll_performance_task(state, session());
            // Looked up after the poll, because the poll may empty the task slot and a pointer
            // from before could dangle. When the slot holds no update job, only an event can end
            // the loop early.
            const auto* job = std::get_if<std::unique_ptr<SavedUpdateJob>>(&state.task);
            if (!std::holds_alternative<task_event::Nothing>(event) || (job && (*job)->state() == until)) {
                return event;
            }
            pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the saved update never moved on";
        return task_event::Nothing{};
    }

    std::unique_ptr<SavedUpdateJob> edit(float hz) {
        auto job = SavedUpdateJob::start_edit(session(), authoring(), state.identity, "Curve", curve_edit(hz));
        EXPECT_TRUE(job) << job.error();
        return job ? std::move(*job) : nullptr;
    }

    PlaybackSession::Headless headless = PlaybackSession::new_headless(nullptr);
    PerformanceState state;
    ReplayTarget target;
    std::optional<synth::ControlSource> source;
    std::optional<SavedControlEndpoint> endpoint;
};

// Flattens an event to text, so one comparison checks its kind, its label and, for a local change,
// whether the history advanced. Label "Curve" with advanced set gives "AppliedLocally Curve
// advanced".
std::string describe(const PerformanceTaskEvent& event) {
    if (const auto* m = std::get_if<task_event::Message>(&event)) return m->text;
    if (const auto* c = std::get_if<task_event::Confirmed>(&event)) return "Confirmed " + c->label;
    if (const auto* a = std::get_if<task_event::AppliedLocally>(&event)) {
        return "AppliedLocally " + a->label + (a->advanced ? " advanced" : " unchanged");
    }
    return std::holds_alternative<task_event::Nothing>(event) ? "Nothing" : "other";
}

std::string outcome_text(const Status<std::string>& status) { return status ? "(started)" : status.error(); }
std::string outcome_text(const Result<bool, std::string>& result) { return result ? "(kept)" : result.error(); }

std::string retained(std::string_view text) { return std::string(text) + std::string(kRetainedSuffix); }

TEST(SavedUpdatesConcurrent, AnEditAndItsUndoMoveTheHistoryOnlyOnceTheSavedAudioAppliedThem) {
    SavedRig rig;
    rig.publish(false);
    EXPECT_EQ(outcome_text(start_saved_edit(rig.state, rig.session(), "Curve", curve_edit(800.0f))),
              kSavedUpdateUnusableText);
    rig.publish(true);
    ASSERT_EQ(outcome_text(start_saved_edit(rig.state, rig.session(), "Curve", curve_edit(800.0f))), "(started)");
    EXPECT_EQ(performance_view(rig.state).status_label, "Waiting for saved source");
    // One update at a time: while the edit holds the task slot, an undo is turned away with the
    // same text as an unusable source.
    EXPECT_EQ(outcome_text(start_saved_history_action(rig.state, rig.session(), false)), kSavedUpdateUnusableText);

    const std::uint64_t revision = authoring_revision(rig.authoring());
    ASSERT_EQ(describe(rig.drive_slot(SavedUpdateState::AwaitingReceipt)), "Nothing");
    EXPECT_EQ(performance_view(rig.state).status_label, "Applying to saved audio");
    rig.pass();
    ASSERT_TRUE(rig.endpoint->admitted());
    // Submitted but not yet applied: the history has not moved.
    for (int i = 0; i < 3; ++i) {
        // Admission alone must not confirm anything. Worker passes go on here without serve(), so
        // no receipt can arrive, however often the job is polled.
        rig.pass();
        EXPECT_EQ(describe(poll_performance_task(rig.state, rig.session())), "Nothing");
    }
    EXPECT_EQ(authoring_revision(rig.authoring()), revision);
    EXPECT_TRUE(rig.authoring().undo_entries().empty());

    rig.serve();
    const PerformanceTaskEvent confirmed = rig.drive_slot();
    ASSERT_EQ(describe(confirmed), "Confirmed Curve");
    const auto& values = std::get<task_event::Confirmed>(confirmed).completion;
    EXPECT_EQ(rig.state.last_confirmed, values[1]);
    EXPECT_EQ(authoring_revision(rig.authoring()), revision + 1);
    ASSERT_EQ(rig.authoring().undo_entries().size(), 1U);
    EXPECT_FALSE(performance_view(rig.state).task_running);
    EXPECT_EQ(rig.endpoint->revision(), revision + 1);
    // The saved source now plays the edited performance: its token is the new head's.
    EXPECT_EQ(rig.endpoint->source_token(), saved_source_token(rig.authoring().current().content->project));

    // The published snapshot still names the old revision, while the undo has to start from the
    // new one.
    rig.publish(true);
    ASSERT_EQ(outcome_text(start_saved_history_action(rig.state, rig.session(), false)), "(started)");
    ASSERT_EQ(describe(rig.drive_slot(SavedUpdateState::AwaitingReceipt)), "Nothing");
    rig.pass();
    rig.serve();
    EXPECT_EQ(describe(rig.drive_slot()), "Confirmed Undo Curve");
    EXPECT_TRUE(rig.authoring().undo_entries().empty());
    EXPECT_EQ(rig.authoring().redo_entries().size(), 1U);
    // Undo is a step forward for the revision, not a return: from r the edit gives r + 1 and its
    // undo r + 2, though the undo list is empty again.
    EXPECT_EQ(authoring_revision(rig.authoring()), revision + 2);
    EXPECT_FALSE(rig.session().shared().panic_requested.load());
}

// The whole road on a real bound replay: its owner answers the saved-control
// commands, its render-ahead worker admits the revision at a block boundary
// while the device side reads blocks, and only then does the history move.
TEST(SavedUpdatesConcurrent, ABoundReplayAppliesTheEditBeforeTheHistoryMoves) {
    PerformanceState state;
    state.starter = JobStarter::create(std::make_shared<WakeListener>());
    ASSERT_TRUE(adopt_recorded_performance(state, chord_project(48000)));
    PerformanceAuthoring& authoring = *state.authoring;
    auto headless = PlaybackSession::new_headless(nullptr);
    PlaybackSession& session = headless.session;

    ReplayOpenRequest request;
    request.flags = ReplayOpenRequest::kBindSavedControls;
    request.project = shared_project(authoring.current().content->project);
    // The identity and revision given here come back as saved_binding in the owner's status. They
    // must match the performance's own, or the replay does not count as usable for its edits.
    request.document = state.identity;
    request.revision = authoring_revision(authoring);
    auto owner = ReplaySourceOwner::open(request, 48000, std::nullopt, 0, replay_services());
    ASSERT_TRUE(owner) << owner.error();
    auto device = (*owner)->take_renderer();
    std::vector<float> left(kReplayBlockFrames), right(kReplayBlockFrames);
    // One engine worker pass, then one device block.
    const auto pass = [&] {
        SavedControlEndpoint& endpoint = *(*owner)->saved_controls().value();
        if (auto command = headless.receivers.saved_controls.try_recv()) endpoint.handle(std::move(*command));
        endpoint.reclaim();
        // Published after handle(), so the snapshot shows what this pass's command did to the
        // endpoint. The sleep below leaves the render-ahead worker time to reach a block boundary,
        // as nothing in this test calls serve().
        session.publish_snapshot((*owner)->status());
        device->render(left, right);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Needed before the start below: until one pass has published the owner's status, the session
    // knows of no replay.
    pass();
    EXPECT_EQ(session.state().saved_binding, (std::pair{state.identity, authoring_revision(authoring)}));
    ASSERT_TRUE(saved_controls_usable(performance_view(state), session.state()));

    ASSERT_EQ(outcome_text(start_saved_edit(state, session, "Curve", curve_edit(800.0f))), "(started)");
    PerformanceTaskEvent event = task_event::Nothing{};
    // request.revision is the baseline. It is compared before the poll, since the confirming poll
    // moves the history itself; its event then ends the loop, so no later round sees the moved
    // revision. Without news the loop gives up after 2000 rounds and the check below fails with
    // "Nothing".
    for (int i = 0; i < 2000 && std::holds_alternative<task_event::Nothing>(event); ++i) {
        const bool moved = authoring_revision(authoring) != request.revision;
        EXPECT_FALSE(moved) << "the history moved before the receipt";
        event = poll_performance_task(state, session);
        pass();
    }
    ASSERT_EQ(describe(event), "Confirmed Curve");
    EXPECT_EQ(authoring_revision(authoring), request.revision + 1);
    // The replay is bound to the revision the history moved to.
    EXPECT_EQ((*owner)->status().saved_binding, (std::pair{state.identity, request.revision + 1}));
    ReplaySourceOwner::stop(std::move(*owner));
}

// Each case brings a submission to the admitted state, then answers it in its own way. Where the
// outcome is unknown or no longer fits the history, the draft is retained and a panic is
// requested; a clear refusal ends the update with a plain message.
TEST(SavedUpdatesConcurrent, UpdatesTheAudioCouldNotConfirmKeepTheirDraft) {
    struct Case {
        const char* name;
        // Answers the admitted submission in the test's own way.
        std::function<void(SavedRig&)> answer;
        std::string expected;
        bool panic;
    };
    // Commits a second edit straight through the authoring, then lets the first be applied. The
    // audio now has a revision built on a head that is no longer current, so the update can't
    // enter the history.
    const auto edit_meanwhile = [](SavedRig& rig) {
        auto other = author_performance_entry(rig.authoring().request("other"), curve_edit(1600.0f));
        ASSERT_TRUE(other);
        ASSERT_TRUE(rig.authoring().consume(std::move(*other)).value());
        rig.serve();
    };
    const auto refuse = [](SavedRig& rig) {
        rig.target.refusal = synth::ControlRevisionError::StaleRevision;
        rig.serve();
    };
    // The saved source ends with the request still admitted.
    const auto end_replay = [](SavedRig& rig) { rig.endpoint.reset(); };
    const std::vector<Case> cases = {
        {"edited meanwhile", edit_meanwhile, retained(kChangedWhilePendingText), true},
        {"replay ended", end_replay, retained(kUnconfirmedText), true},
        {"refused", refuse, synth::ControlRevisionError(synth::ControlRevisionError::StaleRevision).message(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedRig rig;
        ASSERT_EQ(outcome_text(start_saved_edit(rig.state, rig.session(), "Curve", curve_edit(800.0f))), "(started)");
        ASSERT_EQ(describe(rig.drive_slot(SavedUpdateState::AwaitingReceipt)), "Nothing");
        rig.pass();
        ASSERT_TRUE(rig.endpoint->admitted());
        c.answer(rig);
        // The history as the answer left it; the update itself moves nothing.
        const std::uint64_t revision = authoring_revision(rig.authoring());
        // Like the revision, counted after the answer, since edit_meanwhile changes the history by
        // its own edit; a count from before would blame that on the update.
        const std::size_t undo = rig.authoring().undo_entries().size();
        // drive_slot() runs pass(), which needs the endpoint. Once end_replay has reset it, a
        // single direct poll has to bring the news.
        const PerformanceTaskEvent event =
            rig.endpoint ? rig.drive_slot() : poll_performance_task(rig.state, rig.session());
        EXPECT_EQ(describe(event), c.expected);
        EXPECT_EQ(rig.session().shared().panic_requested.load(), c.panic);
        EXPECT_EQ(authoring_revision(rig.authoring()), revision);
        EXPECT_EQ(rig.authoring().undo_entries().size(), undo);
        if (!c.panic) {
            EXPECT_FALSE(performance_view(rig.state).task_running);
            continue;
        }
        // Retained: reported once, kept until audio stops and the draft is kept.
        const PerformanceView view = performance_view(rig.state);
        EXPECT_TRUE(view.retained_update);
        EXPECT_EQ(view.status_label, "Update not confirmed");
        EXPECT_EQ(describe(poll_performance_task(rig.state, rig.session())), "Nothing");
        EXPECT_FALSE(close_performance(rig.state));
        // publish(true) needs an endpoint. In the ended-replay case the snapshot from the rig's
        // constructor still stands, so both cases ask to keep the draft while audio is shown as
        // running.
        if (rig.endpoint) rig.publish(true);
        EXPECT_EQ(outcome_text(keep_unconfirmed_draft(rig.state, rig.session())), kStopAudioText);
        rig.publish(false);
        EXPECT_EQ(keep_unconfirmed_draft(rig.state, rig.session()), true);
        EXPECT_FALSE(performance_view(rig.state).task_running);
    }
}

TEST(SavedUpdatesConcurrent, StartsAndStepsBeforeSubmission) {
    SavedRig rig;
    // A tempo edit anywhere in the batch refuses all of it; an empty history has nothing to move to.
    std::vector<sd::PerformanceEdit> batch = curve_edit(1200.0f);
    batch.push_back(sd::performance_edits::SetTempo{});
    EXPECT_EQ(SavedUpdateJob::start_edit(rig.session(), rig.authoring(), rig.state.identity, "Tempo", batch).error(),
              kSavedTempoEditText);
    EXPECT_EQ(SavedUpdateJob::start_history_action(rig.state.identity, rig.authoring(), rig.session(), false).error(),
              kNoSavedHistoryText);
    EXPECT_EQ(SavedUpdateJob::start_history_action(rig.state.identity, rig.authoring(), rig.session(), true).error(),
              kNoSavedHistoryText);
    EXPECT_FALSE(rig.headless.receivers.saved_controls.try_recv().has_value()) << "nothing was sent";

    {
        // Audio stops while the revision is built: the build's result is dropped, nothing is submitted.
        auto job = rig.edit(800.0f);
        // Stops in Building, before a poll has taken up the finished build; the endpoint has
        // answered the preparation by then.
        EXPECT_EQ(describe(rig.drive(*job, SavedUpdateState::Building)), "Nothing");
        rig.publish(false);
        EXPECT_EQ(describe(rig.drive(*job)), kSavedReplayStoppedText);
        EXPECT_TRUE(job->ended());
        EXPECT_FALSE(rig.endpoint->admitted());
        EXPECT_FALSE(rig.headless.receivers.saved_controls.try_recv().has_value());
        rig.publish(true);
    }
    {
        // Stopped before the capability came back.
        auto job = rig.edit(800.0f);
        rig.publish(false);
        EXPECT_EQ(describe(rig.poll(*job)), kSavedReplayStoppedText);
        rig.publish(true);
        // This pass also empties the channel. A leftover command would be handled in place of the
        // next job's, as each pass takes just one.
        rig.pass();  // the worker answers the stale preparation
    }
    {
        // Another stream replays now: the capability is not taken.
        auto job = rig.edit(800.0f);
        // Copies the running status and changes just the stream, from 41 to 42. Audio, replay and
        // binding still look right, so only a comparison of the stream can stop the job.
        PlaybackSnapshot other = rig.session().snapshot();
        other.replay_stream = kUpdateStream + 1;
        rig.session().publish_snapshot(other);
        EXPECT_EQ(describe(rig.poll(*job)), kSavedReplayStoppedText);
        rig.publish(true);
        rig.pass();
    }
    {
        // An edit that changes nothing needs no source revision and moves nothing.
        auto job = SavedUpdateJob::start_edit(rig.session(), rig.authoring(), rig.state.identity, "Nothing", {});
        ASSERT_TRUE(job);
        EXPECT_EQ(describe(rig.drive(**job)), "AppliedLocally Nothing unchanged");
        EXPECT_FALSE(rig.endpoint->admitted());
    }
    {
        // The performance was closed while the revision was built.
        auto job = rig.edit(800.0f);
        // With Building reached, the wait for zero active threads makes sure the build is done, so
        // the next poll has to notice the missing authoring and can't simply report that it is
        // still waiting.
        EXPECT_EQ(describe(rig.drive(*job, SavedUpdateState::Building)), "Nothing");
        while (rig.state.starter->active_threads() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(describe(job->poll(rig.state.identity, nullptr, rig.session(), rig.state.starter)),
                  kSavedPerformanceGoneText);
    }
    EXPECT_FALSE(rig.session().shared().panic_requested.load());
    EXPECT_EQ(rig.authoring().counter(), 0U);
}

TEST(SavedControlsUsable, EveryConditionIsNeeded) {
    PerformanceView view;
    view.authoring_open = true;
    view.document_identity = 3;
    view.revision = 8;
    PlaybackSnapshot status;
    status.audio_running = status.performance_replay = status.saved_controls_open = true;
    // Document first, revision second: {3, 8} matches the view's identity 3 and revision 8. The
    // last two breaks move the view to 4 or to 9 and leave this pair as it is.
    status.saved_binding = std::pair<std::uint64_t, std::uint64_t>{3, 8};
    // The starting point must be usable. Without this check one wrong field above would make the
    // answer false throughout, and the loop below would pass without testing its conditions.
    ASSERT_TRUE(saved_controls_usable(view, status));

    // clang-format off
    const std::vector<std::pair<const char*, std::function<void(PerformanceView&, PlaybackSnapshot&)>>> breaks = {
        {"no authoring", [](PerformanceView& v, PlaybackSnapshot&) { v.authoring_open = false; }},
        {"task running", [](PerformanceView& v, PlaybackSnapshot&) { v.task_running = true; }},
        {"audio stopped", [](PerformanceView&, PlaybackSnapshot& s) { s.audio_running = false; }},
        {"opening", [](PerformanceView&, PlaybackSnapshot& s) { s.audio_opening = true; }},
        {"live audio", [](PerformanceView&, PlaybackSnapshot& s) { s.performance_replay = false; }},
        {"controls closed", [](PerformanceView&, PlaybackSnapshot& s) { s.saved_controls_open = false; }},
        {"unbound", [](PerformanceView&, PlaybackSnapshot& s) { s.saved_binding.reset(); }},
        {"other document", [](PerformanceView& v, PlaybackSnapshot&) { v.document_identity = 4; }},
        {"other revision", [](PerformanceView& v, PlaybackSnapshot&) { v.revision = 9; }},
    };
    // clang-format on
    for (const auto& [name, apply] : breaks) {
        // Fresh copies per round, so one condition is broken at a time and a failure names the one
        // that was ignored.
        PerformanceView v = view;
        PlaybackSnapshot s = status;
        apply(v, s);
        EXPECT_FALSE(saved_controls_usable(v, s)) << name;
    }
}

}  // namespace
}  // namespace orrin::service
