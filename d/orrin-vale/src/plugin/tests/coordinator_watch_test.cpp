// The coordinator's Watch registry against a real processor and controller:
// panes of attached plug views register, their shared selection becomes the
// controller's observation intent, taps of removed modules leave at the next
// observation and the last pane's close returns the controller to resting.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>

#include "hosted_pair.hpp"
#include "orrin/plugin/bridge/dispatch.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/plugin/processor/processor.hpp"
#include "orrin/plugin/view/coordinator/watch.hpp"
#include "watching_view.hpp"

namespace orrin::plugin::coordinator::watch {
namespace {

using editor_fixture::HostedPair;
using view::panels::WatchRequest;
using view::panels::WatchSelection;
using view::panels::WatchTap;
namespace sd = sound_design;

using editor_fixture::WatchingView;

// Fixture that runs a coordinator against a real processor and controller on a clock it moves by
// hand. The member order matters: pair is declared before c, so it is built first and destroyed
// last, and the coordinator never outlives the two ends it talks to. The value now is read from
// the real clock once and afterwards moves only inside until.
struct WatchDriven {
    HostedPair pair;
    ViewCoordinator c;
    Instant now = Clock::now();

    WatchDriven() {
        pair.connect();
        pair.processor.start(256);
        // Waits for a session and an observation with no command in flight, which the tests rely
        // on: patch() goes through c.session and the first test reads c.observation without
        // checking. An ASSERT cannot be used here because it returns from the function, which a
        // constructor does not allow, so a failed start is recorded and the test body still runs.
        EXPECT_TRUE(until([&] { return c.session && c.observation && !c.busy(); }));
    }
    controller::ControllerShared& shared() { return *pair.shared; }
    // Ticks the coordinator until the condition holds, for at most 40 ticks of 40 ms, or 1600 ms
    // of the fixture's clock. The condition is tested before the first tick, so one that already
    // holds costs no time, and once more after the last tick. A failed tick ends the wait with
    // false and records its error, even if the condition would have held.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 40; ++i) {
            if (done()) return true;
            now += std::chrono::milliseconds(40);
            auto t = c.tick(shared(), now);
            EXPECT_TRUE(t) << (t ? std::string() : t.error());
            c.frame_bookkeeping(now);
            if (!t) return false;
        }
        return done();
    }
    // Returns a reference into the session's document, not a copy, so anything kept across an edit
    // has to be copied out first.
    const synth::Patch& patch() const { return c.session->document().state().patch; }
    // Returned by value, so a test can hold an earlier intent and compare its number with a later
    // one.
    controller::ObservationIntent intent() { return controller::intent(shared()).value(); }
    // The number of watching panes as the controller knows it. The tests compare it beside
    // c.watch.clients, because the coordinator's own list could be right while the controller was
    // never told.
    std::uint32_t told_clients() { return (*shared().observation.lock())->watch_clients; }
};

// The index is a position in the module's parameter list, not a parameter id. The test below
// expects index 0 to come out as parameters.id_at(0).
WatchTap parameter_tap(std::uint32_t node, std::uint8_t index) { return {WatchTap::Kind::Parameter, node, index, 0}; }
WatchTap output_tap(std::uint32_t node, std::uint8_t port) { return {WatchTap::Kind::Output, node, port, 0}; }

TEST(CoordinatorWatch, PanesShareOneIntentTapsOfRemovedModulesLeaveAndTheLastCloseRests) {
    WatchDriven d;
    // A module with parameters and outputs that the sound can lose, and
    // another module with parameters.
    const synth::NodeSpec* removable = nullptr;
    const synth::NodeSpec* other_module = nullptr;
    // The first module with parameters and outputs becomes the removable one. The second pointer
    // takes the first other module with parameters, whether or not it has outputs, so the two can
    // never be the same module. For example, with modules A (no outputs), B and C (both with
    // outputs), B is removable and A is the other.
    for (const synth::NodeSpec& node : d.patch().nodes) {
        if (node.kind.code() == synth::NodeKindCode::Output || node.parameters.empty()) continue;
        if (removable == nullptr && !node.kind.outputs().empty())
            removable = &node;
        else if (other_module == nullptr)
            other_module = &node;
    }
    ASSERT_NE(removable, nullptr);
    ASSERT_NE(other_module, nullptr);
    // Ids are copied out here because both pointers refer into the document's patch, which the
    // RemoveNode edit further down changes. From here on the test uses the ids alone.
    const std::uint32_t gone = removable->id.value;
    const std::uint32_t kept = other_module->id.value;
    const synth::ParameterId first_parameter = removable->parameters.id_at(0);

    auto first = std::make_shared<WatchingView>(11);
    auto second = std::make_shared<WatchingView>(12);
    auto closed = std::make_shared<WatchingView>(13);
    // Attached like the others but reporting that it does not watch, which separates being
    // registered with the controller from being a client of the watch.
    closed->watching_ = false;
    for (const auto& view : {first, second, closed}) ASSERT_TRUE(controller::register_view(d.shared(), view));

    WatchSelection chosen;
    chosen.source = 1;
    chosen.taps[0] = parameter_tap(gone, 0);
    chosen.taps[1] = output_tap(gone, 0);
    chosen.taps[2] = parameter_tap(kept, 0);
    chosen.taps[3] = parameter_tap(gone, 250);  // past the module's parameters: an empty row
    ASSERT_TRUE(toggle_watch(d.c, d.shared(), 11, WatchRequest{chosen}));
    // A view that does not watch registers nothing.
    ASSERT_TRUE(toggle_watch(d.c, d.shared(), 13, WatchRequest{chosen}));
    EXPECT_EQ(d.c.watch.clients, (std::vector<std::uint64_t>{11}));
    EXPECT_EQ(d.told_clients(), 1u);
    // Taps become probe rows at the same position. Tap 0, parameter index 0 of the removable
    // module, turns into a Parameter row keyed by node id and parameter id; tap 1 turns into a
    // NodeOutput row. Tap 3 asks for index 250, which the module does not have, so its row is
    // Empty even though the tap itself is still in the stored selection at this point.
    controller::ObservationIntent intent = d.intent();
    ASSERT_EQ(intent.selection.kind, static_cast<std::uint8_t>(synth::ProbeRequest::Voice::Sounding));
    EXPECT_EQ(intent.session, d.c.observation->document.session);
    const auto& rows = intent.selection.probe.rows;
    EXPECT_EQ(rows[0].kind, synth::ProbeRow::Kind::Parameter);
    EXPECT_EQ(rows[0].parameter, (synth::ParameterKey{synth::NodeId{gone}, first_parameter}));
    EXPECT_EQ(rows[1].kind, synth::ProbeRow::Kind::NodeOutput);
    EXPECT_EQ(rows[1].node.value, gone);
    EXPECT_EQ(rows[3].kind, synth::ProbeRow::Kind::Empty);

    // The second pane's own selection changes nothing that is observed.
    WatchSelection other;
    other.source = 1;
    other.taps[0] = output_tap(gone, 0);
    // Kept to show that the intent's number follows what is observed, not who watches: a second
    // client raises the controller's count from 1 to 2 while the number stays the same. The same
    // value is compared again after the module has been removed, when it must differ.
    const std::uint64_t number = intent.number;
    ASSERT_TRUE(toggle_watch(d.c, d.shared(), 12, WatchRequest{other}));
    EXPECT_EQ(d.c.watch.clients, (std::vector<std::uint64_t>{11, 12}));
    EXPECT_EQ(d.c.watch.selection, chosen);
    EXPECT_EQ(d.told_clients(), 2u);
    EXPECT_EQ(d.intent().number, number);

    // The next tick checks the taps: the one past the module's parameters goes.
    std::uint64_t revision = d.c.watch.revision;
    ASSERT_TRUE(d.until([&] { return d.c.watch.revision != revision; }));
    EXPECT_EQ(d.c.watch.selection.taps[2], parameter_tap(kept, 0));
    EXPECT_EQ(d.c.watch.selection.taps[3], WatchTap{});

    // The panes' source is asked for and the processor serves it (no block
    // rendered yet, so no packet): every pane shows that snapshot, and the
    // coordinator keeps ticking.
    ASSERT_TRUE(d.until([&] { return d.c.live_signals.snapshot.has_value() || !d.c.live_signals.text.empty(); }));
    EXPECT_EQ(d.c.live_signals.text, "");
    const PaneView watching = watch_pane_view(d.c, 11);
    EXPECT_EQ(watching.view.status, view::panels::WatchViewStatus::Current);
    EXPECT_TRUE(watching.view.registered);
    ASSERT_NE(watching.snapshot, nullptr);
    // The snapshot has to answer the probe the controller currently intends, not merely be
    // present.
    EXPECT_EQ(watching.snapshot->selection, d.intent().selection.probe);
    EXPECT_EQ(watching.text, "");
    EXPECT_FALSE(watch_pane_view(d.c, 13).view.registered);

    // The module leaves the sound: at the next observation its taps go, the
    // rest move up, and the controller watches what remains.
    revision = d.c.watch.revision;
    ASSERT_TRUE(d.c.apply_history_command(
        command::SoundEdits{"Remove module", {sd::SoundEdit{sd::edits::RemoveNode{synth::NodeId{gone}}}}}));
    // The edit is followed in two stages. First uncertain has to be set, which shows the command
    // was sent and is awaiting its outcome; then it has to be empty again together with a new
    // watch revision. The status text is printed if either wait runs out.
    ASSERT_TRUE(d.until([&] { return d.c.uncertain.has_value(); })) << d.c.status;
    ASSERT_TRUE(d.until([&] { return !d.c.uncertain.has_value() && d.c.watch.revision != revision; })) << d.c.status;
    // Two taps leave, the parameter and the output of the removed module, yet the revision rises
    // by one, so the selection is rewritten in a single step. The tap of the kept module moves
    // from position 2 to position 0 and the rest are default taps.
    EXPECT_EQ(d.c.watch.revision, revision + 1);
    EXPECT_EQ(d.c.watch.selection.taps[0], parameter_tap(kept, 0));
    EXPECT_EQ(d.c.watch.selection.taps[1], WatchTap{});
    intent = d.intent();
    EXPECT_NE(intent.number, number);
    // The new intent starts a state of its own, which asks again.
    ASSERT_TRUE(d.c.live_signals.made_for);
    EXPECT_EQ(d.c.live_signals.made_for->number, intent.number);
    EXPECT_EQ(intent.selection.probe.rows[0].parameter.node.value, kept);
    EXPECT_EQ(intent.selection.probe.rows[1].kind, synth::ProbeRow::Kind::Empty);

    // Closing the panes: the next refresh clears the selection and the
    // controller returns to its resting selection.
    first->watching_ = false;
    ASSERT_TRUE(d.until([&] { return d.c.watch.clients == std::vector<std::uint64_t>{12}; }));
    EXPECT_TRUE(d.c.watch.active);
    second->watching_ = false;
    ASSERT_TRUE(d.until([&] { return d.c.watch.clients.empty(); }));
    EXPECT_FALSE(d.c.watch.active);
    EXPECT_EQ(d.c.watch.selection, WatchSelection{});
    EXPECT_EQ(d.told_clients(), 0u);
    EXPECT_TRUE(d.intent().selection.is_resting());
}

// The processor's handlers, except that observation requests get the
// scripted snapshot, made for the probe they ask for.
class ScriptedObservation final : public EditorRequestHandlers {
public:
    using Script = std::function<synth_host::HostedObservationSnapshot(const synth_host::ObservationRequest&)>;
    // Takes ownership of the real handlers and forwards to them, so the session, status and edit
    // traffic behaves as usual while observation answers come from the script.
    ScriptedObservation(std::unique_ptr<EditorRequestHandlers> real, Script script)
        : real_(std::move(real)), script_(std::move(script)) {}

    R<ed::CollectedRenderDiagnostics> handle_render_diagnostics_request() override {
        return real_->handle_render_diagnostics_request();
    }
    // The real handlers are not consulted here, so the script has to fill in whatever the
    // coordinator needs from an observation, including the status.
    R<synth_host::HostedObservationSnapshot> handle_observation_request(
        const synth_host::ObservationRequest& request) override {
        return script_(request);
    }
    R<synth_host::AuthoringRevision> read_authoring_snapshot() override { return real_->read_authoring_snapshot(); }
    R<PreparedCurrentState> handle_snapshot_request() override { return real_->handle_snapshot_request(); }
    R<ed::ResultWire::Snapshot> handle_state_snapshot_request() override {
        return real_->handle_state_snapshot_request();
    }
    R<ed::ResultWire::SnapshotFenced> handle_fenced_snapshot_request() override {
        return real_->handle_fenced_snapshot_request();
    }
    R<ed::ResultWire::Status> handle_status_request() override { return real_->handle_status_request(); }
    R<ed::ResultWire::Admitted> handle_admit_request(const ProcessorAdmit& request) override {
        return real_->handle_admit_request(request);
    }
    R<ed::ResultWire::Admitted> handle_import_request(const ProcessorImport& request) override {
        return real_->handle_import_request(request);
    }
    R<ed::ResultWire::Reserved> handle_reserve_request(const RequestWire::Reserve& request) override {
        return real_->handle_reserve_request(request);
    }
    R<ed::ResultWire::UnboundControlsAccepted> handle_unbound_controls_request(
        const RequestWire::UnboundControls& request) override {
        return real_->handle_unbound_controls_request(request);
    }
    R<ed::ResultWire::UnboundControlsFencedAccepted> handle_fenced_unbound_controls_request(
        const RequestWire::UnboundControlsFenced& request) override {
        return real_->handle_fenced_unbound_controls_request(request);
    }
    // The processor's own check is none: it answers no observation.
    ed::HostedObservationCheck observation_check() const override { return editor_fixture::passing_check; }

private:
    // Owning the wrapped handlers keeps them alive after this object has taken their place in the
    // processor.
    std::unique_ptr<EditorRequestHandlers> real_;
    Script script_;
};

TEST(CoordinatorWatch, ARefreshDropsTheUnfinishedPrivateGestureOfAViewNoLongerAttached) {
    WatchDriven d;
    auto attached = std::make_shared<WatchingView>(21);
    attached->watching_ = false;  // attached without watching: its gesture stays
    ASSERT_TRUE(controller::register_view(d.shared(), attached));
    // Plants a gesture directly in the coordinator's state. The emplace replaces an earlier
    // gesture with a fresh one, so nothing carries over between the three cases; the gesture's
    // session holds the id of the view it belongs to.
    const auto gesture_of = [&](std::uint64_t view, bool finished) {
        d.c.unbound.gesture.emplace();
        d.c.unbound.gesture->session = view;
        d.c.unbound.gesture->finished = finished;
    };
    gesture_of(21, false);
    // Calls the refresh directly instead of ticking, so the outcome can be put down to the refresh
    // and no other coordinator work.
    ASSERT_TRUE(refresh_watch(d.c, d.shared()));
    EXPECT_TRUE(d.c.unbound.gesture.has_value());
    gesture_of(22, false);  // no view 22 is attached
    ASSERT_TRUE(refresh_watch(d.c, d.shared()));
    EXPECT_FALSE(d.c.unbound.gesture.has_value());
    gesture_of(22, true);  // a finished one still waits for its value's confirmation
    ASSERT_TRUE(refresh_watch(d.c, d.shared()));
    EXPECT_TRUE(d.c.unbound.gesture.has_value());
    // Removes the planted gesture, so the fixture is not torn down with one still waiting.
    d.c.unbound.gesture.reset();
}

TEST(CoordinatorWatch, ALiveSignalAnswerIsKeptOrItsReasonShownAndAnUnansweredOneNeverHoldsTheTransport) {
    // Kept, the source stopped, and an answer for another probe, which the
    // transport does not deliver.
    enum class Answer : std::uint8_t { Kept, Closed, OtherProbe };
    // Each answer gets a fixture of its own, so the request count starts at 0 and no live-signal
    // state is left from the previous case.
    for (const Answer answer : {Answer::Kept, Answer::Closed, Answer::OtherProbe}) {
        WatchDriven d;
        synth_host::Owner& owner = d.pair.processor.owner();
        int asked = 0;
        // A reference to the slot that holds the handlers, so assigning through it replaces them
        // in the processor. The right side is evaluated first: it moves the old handlers into the
        // wrapper, and only then does the wrapper enter the emptied slot. The fixture has already
        // started up by now, so the swap affects the later requests alone.
        std::unique_ptr<EditorRequestHandlers>& handlers = d.pair.processor.data().requests;
        handlers = std::make_unique<ScriptedObservation>(
            std::move(handlers), [&](const synth_host::ObservationRequest& request) {
                synth_host::HostedObservationSnapshot s;
                s.source_rate = 48000;
                s.status = synth_host::StatusDto::from(owner.read_session_status());
                s.latest_admitted = owner.read_session_status().latest_admitted;
                s.stream = s.latest_admitted;
                // Counts Observe requests alone. The transport may send other kinds through the
                // same handler; those are answered with the status but without ticket or
                // selection, and must not disturb the counts the waits below depend on.
                if (const auto* observe = std::get_if<synth_host::ObservationRequest::Observe>(&request.value)) {
                    ++asked;
                    s.ticket = observe->ticket;
                    s.selection = observe->probe;
                }
                s.closed = answer == Answer::Closed;
                // The ticket is still the one that was asked with and the source is not closed, so
                // the voice is all that sets this answer apart from the Kept one.
                if (answer == Answer::OtherProbe && s.selection) s.selection->voice = synth::ProbeRequest::Voice::Slot;
                return s;
            });
        auto view = std::make_shared<WatchingView>(21);
        ASSERT_TRUE(controller::register_view(d.shared(), view));
        const auto sounding = std::find_if(d.patch().nodes.begin(), d.patch().nodes.end(),
                                           [](const synth::NodeSpec& node) { return !node.kind.outputs().empty(); });
        ASSERT_NE(sounding, d.patch().nodes.end());
        WatchSelection chosen;
        chosen.source = 1;
        chosen.taps[0] = output_tap(sounding->id.value, 0);
        ASSERT_TRUE(toggle_watch(d.c, d.shared(), 21, WatchRequest{chosen}));

        if (answer == Answer::OtherProbe) {
            ASSERT_TRUE(d.until([&] { return asked == 1; }));
            // The wait returns before moving the clock again, so this is the time of the tick
            // after which the first request was seen. With 40 ms ticks the 500 ms limit is first
            // passed at the 13th tick, 520 ms later, well inside the 1600 ms a wait may take.
            const Instant sent = d.now;
            // Abandoned after 500 ms; the status polls go on and the panes are asked again.
            ASSERT_TRUE(d.until([&] { return asked == 2; }));
            EXPECT_GE(d.now - sent, controller::kObservationTimeout);
            ASSERT_TRUE(d.c.last_status_poll);
            EXPECT_GT(*d.c.last_status_poll, sent);
            EXPECT_FALSE(d.c.live_signals.snapshot);
            // No answer is delivered in this case, so the checks below, which need a snapshot or a
            // text, do not apply.
            continue;
        }
        ASSERT_TRUE(d.until([&] { return d.c.live_signals.snapshot || !d.c.live_signals.text.empty(); }));
        const PaneView pane = watch_pane_view(d.c, 21);
        if (answer == Answer::Kept) {
            EXPECT_EQ(pane.text, "");
            ASSERT_NE(pane.snapshot, nullptr);
            EXPECT_EQ(pane.snapshot->selection, std::optional<synth::ProbeRequest>(d.intent().selection.probe));
            // The next answer is asked for once the pump had its turn.
            ASSERT_TRUE(d.until([&] { return asked >= 2; }));
        } else {
            // The script did return a snapshot along with the closed mark, but the pane gets the
            // reason in place of the data.
            EXPECT_EQ(pane.text, view::panels::kSourceStopped);
            EXPECT_EQ(pane.snapshot, nullptr);
        }
    }
}

// A processor packet's bits as the window's values, and what a pane's window
// reads for each live-signal state.
TEST(CoordinatorWatch, APacketsBitsBecomeTheWindowsValuesAndEachLiveStateItsStatus) {
    // Rows 0 and 2 are used and row 1 stays empty, which shows that values keep their row's
    // position in the frame instead of closing the gap.
    synth::ProbeRequest probe;
    probe.rows[0].kind = synth::ProbeRow::Kind::NodeOutput;
    probe.rows[2].kind = synth::ProbeRow::Kind::Parameter;
    probe.rows[2].parameter = {synth::NodeId{5}, synth::ParameterId(synth::ParameterCode::Sustain)};
    synth_host::ObservationPacket packet;
    packet.token = 3;
    // The 7 in the middle is what comes out as the frame's generation.
    packet.selection = {0, 7, probe};
    packet.frame = 960;
    packet.sample_rate_hz = 44100;
    synth_host::ProbeSnapshot sample;
    sample.quality = synth::RenderQuality::X4;
    sample.voice = {2, 64, 11, true};
    sample.activation = 9;
    // Only the current value is set, so the expected output has a value of -0.25 and otherwise the
    // defaults, with no base, target or processor input.
    sample.values[0].emplace().current = std::bit_cast<std::uint64_t>(-0.25);
    // A binary32 parameter whose processor took a binary32 input.
    sample.values[2] = synth_host::PreciseProbeValue{
        .processor_snapshot = std::bit_cast<std::uint32_t>(0.5f),
        .base = synth_host::Bits32{std::bit_cast<std::uint32_t>(0.1f)},
        .target = synth_host::Bits32{std::bit_cast<std::uint32_t>(0.6f)},
        .current = std::bit_cast<std::uint64_t>(static_cast<double>(0.5f)),
        .precision = synth_host::ProbePrecision::Binary32,
    };
    packet.result = sample;

    const std::optional<vale::views::SignalFrame> frame = packet_frame(packet);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->position, 960u);
    EXPECT_EQ(frame->sample_rate, 44100u);
    EXPECT_EQ(frame->oversampling, 4u);
    EXPECT_EQ(frame->generation, 7u);
    EXPECT_EQ(frame->slot, 2u);
    EXPECT_EQ(frame->note, 64u);
    EXPECT_EQ(frame->note_id, 11u);
    EXPECT_TRUE(frame->releasing);
    EXPECT_EQ(frame->activation, 9u);
    vale::views::SignalValue output;
    output.value = -0.25;
    EXPECT_EQ(frame->values[0], output);
    EXPECT_FALSE(frame->values[1]);
    EXPECT_EQ(frame->values[2], (vale::views::SignalValue{.value = 0.5,
                                                          .binary64 = false,
                                                          .base = static_cast<double>(0.1f),
                                                          .target = static_cast<double>(0.6f),
                                                          .processor_input = 1u,
                                                          .processor_snapshot = 0.5f}));
    // A copy that differs in its result alone, so the missing frame is due to the error and not to
    // another field.
    synth_host::ObservationPacket refused = packet;
    refused.result = synth::ObservationError::of(synth::ObservationError::Kind::InvalidRate);
    EXPECT_FALSE(packet_frame(refused));

    // The pane's window: a text, nothing selected, a current snapshot
    // without packets, with a refused newest packet, and with packets.
    synth_host::HostedObservationSnapshot snapshot;
    snapshot.selection = probe;
    snapshot.stream = {4, 2};
    snapshot.dropped = 5;
    service::editor::ObservationHistory history;
    ASSERT_TRUE(history.push(packet));
    const synth::ObservationError failure = std::get<synth::ObservationError>(refused.result);
    using Kind = vale::views::ObservationStatus;
    using Status = view::panels::WatchViewStatus;
    // The frame's snapshot asks for the probe, or asks for nothing while the
    // processor has not confirmed the stop.
    observation::LiveSignalViewSnapshot asking;
    asking.query = observation::Query{0, probe};
    observation::LiveSignalViewSnapshot stopping;
    stopping.status = observation::LiveSignalStatus::Kind::Stopping;
    // Each row gives a pane and what its window must show. The pane lists status and registration,
    // snapshot, history, refusal, text and live-signal state. The first row has a current snapshot
    // and a packet but also a text, and the text wins: no slots, no frames. Slots appear when the
    // snapshot is current and there is no text, with or without packets.
    const struct {
        const char* what;
        PaneView pane;
        Kind kind;
        std::optional<std::string> text;
        bool slots;
        std::size_t frames;
    } rows[] = {
        {"text",
         {{Status::Current, true}, &snapshot, &history, nullptr, "Live signal source has stopped", asking},
         Kind::HostUnavailable,
         "Live signal source has stopped",
         false,
         0},
        {"nothing selected",
         {{Status::NothingSelected, false}, nullptr, nullptr, nullptr, {}, {}},
         Kind::Off,
         std::nullopt,
         false,
         0},
        {"nothing selected, the processor still observing",
         {{Status::NothingSelected, false}, nullptr, nullptr, nullptr, {}, stopping},
         Kind::AwaitingHostStop,
         std::nullopt,
         false,
         0},
        {"not yet current",
         {{Status::NotYetCurrent, true}, nullptr, nullptr, nullptr, {}, asking},
         Kind::AwaitingBlock,
         std::nullopt,
         false,
         0},
        {"no packet",
         {{Status::Current, true}, &snapshot, nullptr, nullptr, {}, asking},
         Kind::AwaitingBlock,
         std::nullopt,
         true,
         0},
        {"refused",
         {{Status::Current, true}, &snapshot, nullptr, &failure, {}, asking},
         Kind::Refused,
         failure.message(),
         true,
         0},
        {"packets",
         {{Status::Current, true}, &snapshot, &history, nullptr, {}, asking},
         Kind::FrameReady,
         std::nullopt,
         true,
         1},
    };
    // One object is reused for all rows, so pane_signals has to clear what the row before left
    // behind. The checks after the loop read the last row's result, so the row with packets must
    // stay last.
    vale::views::SignalsObservation out;
    for (const auto& row : rows) {
        pane_signals(row.pane, 42, out);
        EXPECT_EQ(out.status, (vale::views::SignalsStatus{row.kind, row.text})) << row.what;
        EXPECT_EQ(out.slots.has_value(), row.slots) << row.what;
        // The catalog number passed in comes back only together with slots.
        EXPECT_EQ(out.catalog, row.slots ? std::optional<std::uint64_t>(42) : std::nullopt) << row.what;
        EXPECT_EQ(out.history.size(), row.frames) << row.what;
        EXPECT_EQ(out.frame.has_value(), row.frames > 0) << row.what;
    }
    // The window's slots are the probe's on the hosted track; the frame is the
    // newest packet's, with the snapshot's dropped count.
    EXPECT_EQ(out.slots->request(), probe);
    EXPECT_EQ(out.slots->track, 0u);
    // The second part of the snapshot's stream {4, 2}; the dropped count of 5 below comes from the
    // snapshot too, as the packet carries none.
    EXPECT_EQ(out.source, 2u);
    EXPECT_EQ(out.frame->dropped, 5u);
    EXPECT_EQ(out.frame->values, frame->values);
}

}  // namespace
}  // namespace orrin::plugin::coordinator::watch
