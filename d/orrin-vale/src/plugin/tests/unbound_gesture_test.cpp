// Gestures on controls without a host slot, over a real editor session and a
// recording sender.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <vector>

#include "editor_transport_fixture.hpp"
#include "orrin/plugin/view/coordinator/private/unbound.hpp"
#include "orrin/plugin/view/coordinator/private/unbound_fingerprint.hpp"

namespace orrin::plugin::view {
namespace {

namespace ed = service::editor;
using editor_fixture::kCoherentStatus;

constexpr std::string_view kBusy = "an editor admission is awaiting its host result";
constexpr std::string_view kStale = "the host document or allocation history changed; reload before applying this edit";

HostTarget parameter(std::uint32_t node, std::uint8_t code) {
    return HostTarget::parameter({synth::NodeId{node}, *synth::ParameterId::from_bytes(code, 0)});
}

// The value travels as the bit pattern of the float and not as a number: 0.5f becomes 0x3F000000.
ControlWire parameter_value(std::uint32_t node, std::uint8_t code, float value) {
    return {ControlWire::Parameter{{synth::NodeId{node}, *synth::ParameterId::from_bytes(code, 0)},
                                   std::bit_cast<std::uint32_t>(value)}};
}

std::string text(const EditorSessionError& error) { return error.message(); }

// One session, one gesture state and a sender that records. GoogleTest builds a new fixture for
// each test, so a gesture left open by one can't reach the next. Node 1 with code 20 and macro 0
// count as bound to the host, so gestures that should begin use other targets.
struct Unbound : ::testing::Test {
    // Returns a context in which a gesture can begin: the observation carries the same session
    // revision {3, 7} as the context itself. A test changes one field of the copy to reach one
    // refusal. The context points at the fixture's session and does not own it.
    UnboundContext context() {
        UnboundContext c;
        c.session = &session;
        c.observation = UnboundObservation{{3, 7}, {3, 9}, bound, false};
        c.authoring_counter = 5;
        c.session_revision = SessionRevision{3, 7};
        c.owner = 11;
        return c;
    }
    // Sends as session 1, the one the tests begin their gestures under. The value is recorded
    // before the failure switch is looked at, so sent counts calls of this sender, failed ones
    // too.
    Status<EditorSessionError> perform(const ControlWire& value) {
        return perform_unbound_gesture(state, 1, value, [&](const ControlWire& v) -> Status<EditorSessionError> {
            sent.push_back(v);
            if (sender_fails) return fail(EditorSessionError::message("private parameter is absent"));
            return {};
        });
    }

    ed::EditorSession session = editor_fixture::fixture_session();
    std::vector<HostTarget> bound{parameter(1, 20), HostTarget::macro(0)};
    UnboundState state;
    std::vector<ControlWire> sent;
    bool sender_fails = false;
};

// Each case spoils one thing in an otherwise acceptable start, so the message can come only from
// that cause.
TEST_F(Unbound, BeginRefusesAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(UnboundContext&, UnboundState&)> change;
        // 0 goes with a parameter target and 1 with a macro target. A 1 with a parameter is
        // refused just as a 2 is, so the two arguments have to agree.
        std::uint8_t kind;
        HostTarget target;
        std::string expected;
    };
    const auto none = [](UnboundContext&, UnboundState&) {};
    // For the two stale cases a single step is enough: session number 8 against 7, or authoring
    // number 10 against 9. In the last two the context is in order and the target itself is
    // refused, because it is in the bound list.
    const std::vector<Case> cases{
        {"kind above 1", none, 2, parameter(2, 20), "unsupported private authored gesture"},
        {"kind and target disagree", none, 1, parameter(2, 20), "unsupported private authored gesture"},
        {"batch outstanding", [](UnboundContext&, UnboundState& s) { s.batch = UnboundBatchTicket{}; }, 0,
         parameter(2, 20), std::string(kBusy)},
        {"request pending", [](UnboundContext& c, UnboundState&) { c.request_pending = true; }, 0, parameter(2, 20),
         std::string(kBusy)},
        {"admission pending", [](UnboundContext& c, UnboundState&) { c.admission_pending = true; }, 0, parameter(2, 20),
         std::string(kBusy)},
        {"not idle", [](UnboundContext& c, UnboundState&) { c.not_idle = true; }, 0, parameter(2, 20),
         std::string(kBusy)},
        {"refresh pending", [](UnboundContext& c, UnboundState&) { c.refresh_pending = true; }, 1, HostTarget::macro(3),
         std::string(kBusy)},
        {"no session", [](UnboundContext& c, UnboundState&) { c.session = nullptr; }, 0, parameter(2, 20),
         "missing editor session"},
        {"no observation", [](UnboundContext& c, UnboundState&) { c.observation.reset(); }, 0, parameter(2, 20),
         "missing coherent observation"},
        {"observation of another session revision",
         [](UnboundContext& c, UnboundState&) { c.observation->session.number = 8; }, 0, parameter(2, 20),
         std::string(kStale)},
        {"observation of another authoring revision",
         [](UnboundContext& c, UnboundState&) { c.observation->authoring.number = 10; }, 0, parameter(2, 20),
         std::string(kStale)},
        {"bound parameter", none, 0, parameter(1, 20), "host-bound controls require host gestures"},
        {"bound macro", none, 1, HostTarget::macro(0), "host-bound controls require host gestures"},
    };
    for (const Case& c : cases) {
        UnboundState s;
        UnboundContext ctx = context();
        c.change(ctx, s);
        const auto begun = begin_unbound_gesture(s, ctx, 1, c.kind, c.target);
        ASSERT_FALSE(begun) << c.name;
        EXPECT_EQ(text(begun.error()), c.expected) << c.name;
        EXPECT_FALSE(s.gesture) << c.name;
    }
}

TEST_F(Unbound, OneDragAtATimeAndADroppedGestureCommitsNothing) {
    const std::uint64_t revision = session.edits().revision();
    ASSERT_TRUE(begin_unbound_gesture(state, context(), 1, 0, parameter(2, 20)));
    ASSERT_TRUE(state.gesture);
    EXPECT_EQ(state.gesture->transaction->label(), "Authoring baseline");
    EXPECT_TRUE(session.edits().accepts(*state.gesture->transaction));
    EXPECT_EQ(state.gesture->authoring_marker, 5u);
    EXPECT_EQ(state.gesture->revisions.session, (SessionRevision{3, 7}));
    // The same drag continues; anything else is busy.
    EXPECT_TRUE(begin_unbound_gesture(state, context(), 1, 0, parameter(2, 20)));
    // The three calls differ from the open gesture in one respect each: the parameter code, the
    // session, and the kind with its target.
    EXPECT_EQ(text(begin_unbound_gesture(state, context(), 1, 0, parameter(2, 21)).error()), kBusy);
    EXPECT_EQ(text(begin_unbound_gesture(state, context(), 2, 0, parameter(2, 20)).error()), kBusy);
    EXPECT_EQ(text(begin_unbound_gesture(state, context(), 1, 1, HostTarget::macro(2)).error()), kBusy);

    drop_pending_for_session(state, 2, true);  // another session's
    EXPECT_TRUE(state.gesture);
    // Even with false as the last argument the gesture goes, since it is neither stale nor
    // finished. Its transaction is abandoned and not committed, so the revision is unchanged and
    // there is nothing to undo.
    drop_pending_for_session(state, 1, false);
    EXPECT_FALSE(state.gesture);
    EXPECT_EQ(session.edits().revision(), revision);
    EXPECT_TRUE(session.edits().undo_history().empty());
}

// A value needs an open gesture with the same session and target, and it must differ from the last
// one sent. Only then does it reach the sender, and a failure there closes the gesture.
TEST_F(Unbound, ValuesAreSentOnceAndAFailedSendEndsTheGesture) {
    EXPECT_EQ(text(perform(parameter_value(2, 20, 0.5f)).error()), "private parameter requires a live gesture");
    ASSERT_TRUE(begin_unbound_gesture(state, context(), 1, 0, parameter(2, 20)));
    ASSERT_TRUE(perform(parameter_value(2, 20, 0.5f)));
    ASSERT_TRUE(perform(parameter_value(2, 20, 0.5f)));
    // The second call succeeds but sends nothing, as the same bits for the same target had just
    // gone out.
    EXPECT_EQ(sent.size(), 1u);
    ASSERT_TRUE(state.latest);
    EXPECT_EQ(state.latest->target, parameter(2, 20));
    // The same bits in the other width are another value.
    const ControlWire wide{ControlWire::Parameter64{{synth::NodeId{2}, *synth::ParameterId::from_bytes(20, 0)},
                                                    std::bit_cast<std::uint32_t>(0.5f)}};
    ASSERT_TRUE(perform(wide));
    EXPECT_EQ(sent.size(), 2u);
    // Another target, another session or a control no unbound gesture edits.
    const ControlWire effect{ControlWire::OutputEffect{{4, synth::EffectParameter::Level}, 0}};
    EXPECT_EQ(text(perform(parameter_value(2, 21, 0.5f)).error()), kBusy);
    EXPECT_EQ(text(perform(effect).error()), kBusy);
    // The sender given here would succeed, so the error must come from the session number. These
    // refusals leave the gesture open for its owner.
    EXPECT_EQ(text(perform_unbound_gesture(state, 2, parameter_value(2, 20, 0.7f),
                                           [](const ControlWire&) -> Status<EditorSessionError> { return {}; })
                       .error()),
              kBusy);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_TRUE(state.gesture);

    sender_fails = true;
    // A value not sent before is needed here: a repeat could return early as a duplicate and never
    // meet the failing sender.
    EXPECT_EQ(text(perform(parameter_value(2, 20, 0.25f)).error()), "private parameter is absent");
    EXPECT_FALSE(state.gesture);
}

// What a host change to the same control does depends on whether a value has been sent. Without
// one the gesture just ends; with one it is kept and marked stale until a forced drop. A change to
// another macro or from another session does neither.
TEST_F(Unbound, AHostChangeDropsAGestureWithoutValueAndMakesOneWithAValueStale) {
    const HostTarget macro = HostTarget::macro(3);
    const ControlWire value{ControlWire::Macro{3, std::bit_cast<std::uint32_t>(0.5f)}};
    ASSERT_TRUE(begin_unbound_gesture(state, context(), 1, 1, macro));
    ASSERT_TRUE(note_host_control_change(state, context(), 1, HostTarget::macro(4)));
    ASSERT_TRUE(note_host_control_change(state, context(), 2, macro));
    EXPECT_TRUE(state.gesture);
    ASSERT_TRUE(note_host_control_change(state, context(), 1, macro));
    EXPECT_FALSE(state.gesture);
    EXPECT_FALSE(state.needs_observation);

    ASSERT_TRUE(begin_unbound_gesture(state, context(), 1, 1, macro));
    ASSERT_TRUE(perform(value));
    // The first notice comes while a refresh is pending and only marks the gesture stale. The
    // second comes with none pending, so needs_observation is set although the gesture was stale
    // already.
    UnboundContext refreshing = context();
    refreshing.refresh_pending = true;
    ASSERT_TRUE(note_host_control_change(state, refreshing, 1, macro));
    ASSERT_TRUE(state.gesture);
    EXPECT_TRUE(state.gesture->stale);
    EXPECT_FALSE(state.needs_observation);  // the refresh under way brings it
    ASSERT_TRUE(note_host_control_change(state, context(), 1, macro));
    EXPECT_TRUE(state.needs_observation);
    // Stale: no further value, not even the same drag again; it survives an
    // unforced drop for its finishing step.
    EXPECT_EQ(text(perform(ControlWire{ControlWire::Macro{3, 0}}).error()), kBusy);
    EXPECT_EQ(text(begin_unbound_gesture(state, context(), 1, 1, macro).error()), kBusy);
    EXPECT_EQ(sent.size(), 1u);
    drop_pending_for_session(state, 1, false);
    EXPECT_TRUE(state.gesture);
    drop_pending_for_session(state, 1, true);
    EXPECT_FALSE(state.gesture);

    // A drag the user ended waits the same way for its confirmation; the
    // gesture keeps the connection and session number it began under.
    UnboundContext begun_under = context();
    begun_under.connection = 4;
    begun_under.session_number = 6;
    ASSERT_TRUE(begin_unbound_gesture(state, begun_under, 1, 1, macro));
    EXPECT_EQ(state.gesture->connection, 4u);
    EXPECT_EQ(state.gesture->session_number, 6u);
    ASSERT_TRUE(perform(value));
    EXPECT_EQ(state.latest->connection, 4u);
    // The flag is set by hand to stand for the end of the drag. From then on the gesture behaves
    // like the stale one: no value, no restart, and only a forced drop removes it.
    state.gesture->finished = true;
    EXPECT_EQ(text(perform(ControlWire{ControlWire::Macro{3, 0}}).error()), kBusy);
    EXPECT_EQ(text(begin_unbound_gesture(state, context(), 1, 1, macro).error()), kBusy);
    drop_pending_for_session(state, 1, false);
    EXPECT_TRUE(state.gesture);
    drop_pending_for_session(state, 1, true);
    EXPECT_FALSE(state.gesture);
}

// An accepted reply carries a fence, and the batch remembers the first one it gets. The same fence
// again is accepted; a different one, or one for another session revision, drops both batch and
// gesture.
TEST_F(Unbound, BatchRepliesMatchTheirFence) {
    using ed::EditorFailure;
    using ed::FailureKind;
    const synth_host::FenceDto fence{1, synth_host::RevisionDto::from(SessionRevision{3, 7}), 4};
    const auto accepted = [](synth_host::FenceDto f) {
        return ed::EditorResult{ed::ResultWire::UnboundControlsFencedAccepted{f}};
    };
    // Returns a state with a batch outstanding: the ticket is for revision {3, 7} with no fence
    // yet, and the gesture holds a real transaction begun on the fixture's session. Tests call it
    // again after a refusal, which empties both.
    const auto with_batch_and_gesture = [&] {
        UnboundState s;
        s.batch = UnboundBatchTicket{{1, 2, 3}, {3, 7}, std::nullopt};
        s.gesture.emplace(UnboundGesture{session.edits().begin(kAuthoringBaseline),
                                         1,
                                         0,
                                         {},
                                         UnboundKind::Parameter,
                                         parameter(2, 20),
                                         std::nullopt,
                                         false});
        return s;
    };
    // Anything but a fenced acceptance drops the batch and the gesture.
    struct Refusal {
        ed::EditorResult reply;
        std::string expected;
    };
    // An acceptance without a fence counts as unsupported, and so does a status reply, although
    // neither reports a failure.
    const std::vector<Refusal> refusals{
        {EditorFailure{FailureKind::StaleHost, {}}, std::string(kStale)},
        {ed::failure_of(FailureKind::Rejected), "processor rejected editor request"},
        {ed::failure_of(FailureKind::Invalid), "processor rejected invalid editor request"},
        {ed::failure_of(FailureKind::Unsupported), "unsupported editor request"},
        {ed::ResultWire::UnboundControlsAccepted{}, "unsupported editor request"},
        {ed::ResultWire::Status{kCoherentStatus}, "unsupported editor request"},
    };
    for (const Refusal& r : refusals) {
        UnboundState s = with_batch_and_gesture();
        const auto applied = apply_unbound_batch_reply(s, r.reply);
        ASSERT_FALSE(applied) << r.expected;
        EXPECT_EQ(text(applied.error()), r.expected);
        EXPECT_FALSE(s.batch || s.gesture) << r.expected;
        EXPECT_TRUE(s.needs_observation);
    }

    UnboundState s;
    EXPECT_TRUE(apply_unbound_batch_reply(s, accepted(fence)));  // no batch outstanding
    // An acceptance with no batch to match is not an error, but it still asks for a new
    // observation.
    EXPECT_TRUE(s.needs_observation);
    s = with_batch_and_gesture();
    ASSERT_TRUE(apply_unbound_batch_reply(s, accepted(fence)));
    EXPECT_EQ(s.batch->fence, fence);
    ASSERT_TRUE(apply_unbound_batch_reply(s, accepted(fence)));  // the same fence again
    synth_host::FenceDto further = fence;
    // through goes from 4 to 5 with the session unchanged, so the conflict message is expected and
    // not the stale one.
    further.through = 5;
    const auto conflicting = apply_unbound_batch_reply(s, accepted(further));
    ASSERT_FALSE(conflicting);
    EXPECT_EQ(text(conflicting.error()), "private batch returned conflicting queue fences");
    EXPECT_FALSE(s.batch || s.gesture);

    s = with_batch_and_gesture();
    // The new batch has no fence yet, so number 8 against the ticket's 7 gives the stale message
    // and not a conflict.
    synth_host::FenceDto foreign = fence;
    foreign.session.number = 8;
    EXPECT_EQ(text(apply_unbound_batch_reply(s, accepted(foreign)).error()), kStale);
    EXPECT_FALSE(s.batch || s.gesture);
}

TEST_F(Unbound, TheEditingContextNeedsEveryCondition) {
    const auto present = coherent_editing_context(context());
    ASSERT_TRUE(present);
    EXPECT_EQ(*present, (EditingContext{11, {3, 7}, 5, false, false, false}));
    const std::vector<std::function<void(UnboundContext&)>> breaks{
        [](UnboundContext& c) { c.session = nullptr; },
        [](UnboundContext& c) { c.session_revision.reset(); },
        [](UnboundContext& c) { c.observation.reset(); },
        [](UnboundContext& c) {
            // The two revisions must agree, so the mismatch is made from either side: here the
            // session moves on to 8 while the observation stays at 7, and in the next case the
            // other way round.
            c.session_revision = SessionRevision{3, 8};
        },
        [](UnboundContext& c) {
            c.observation->session = SessionRevision{3, 8};
        },
        [](UnboundContext& c) { c.blocked = true; },
        [](UnboundContext& c) { c.owner.reset(); },
    };
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        UnboundContext c = context();
        breaks[i](c);
        EXPECT_FALSE(coherent_editing_context(c)) << i;
    }
}

// Changes the inputs entry by entry and expects another fingerprint each time. A field left out of
// the hash would let its changes go unnoticed, so a new field needs an entry in the list.
TEST_F(Unbound, TheFingerprintIsFixedAndMovesWithEveryField) {
    // These are declared outside base() so that they outlive the inputs it returns, which may
    // refer to them without a copy.
    const std::vector<HostTarget> no_bound;
    const bool flags[] = {true, false};
    const std::optional<std::string_view> texts[] = {std::nullopt, "Oscillator 1"};
    const auto base = [&] {
        CoordinatorFingerprintInput in;
        in.connection = 2;
        in.status_text = "Edit the circuit";
        in.observation = UnboundObservation{{3, 7}, {3, 9}, no_bound, false};
        in.session_revision = SessionRevision{3, 7};
        in.view_flags = flags;
        in.view_texts = texts;
        return in;
    };
    UnboundState empty;
    // Pinned: the same inputs give this value in every run and process.
    EXPECT_EQ(coordinator_fingerprint(empty, base()), coordinator_fingerprint(empty, base()));
    const std::uint64_t pinned = coordinator_fingerprint(empty, base());
    // Comparing two calls in one process would also pass with a seed picked at start-up; the
    // literal does not allow that. Changing how fields are mixed, their order or a value in base()
    // can move the number, which then has to be replaced here. A failure prints the new one in
    // hex.
    EXPECT_EQ(pinned, 0x937bc1827e04cfdcULL) << std::hex << pinned;

    const bool other_flags[] = {true, true};
    // Differs only in the first entry, which holds a text where the other has none, so a present
    // text and an absent one must hash apart.
    const std::optional<std::string_view> other_texts[] = {"", "Oscillator 1"};
    using Change = std::function<void(CoordinatorFingerprintInput&, UnboundState&)>;
    // Status time and owner are set to 0 and must still move the result, so a zero is not allowed
    // to look like the untouched field.
    const std::vector<std::pair<const char*, Change>> changes{
        {"connection", [](auto& in, auto&) { in.connection = 3; }},
        {"refresh counter", [](auto& in, auto&) { in.refresh_counter = 1; }},
        {"authoring counter", [](auto& in, auto&) { in.authoring_counter = 1; }},
        {"document generation", [](auto& in, auto&) { in.document_generation = 1; }},
        {"pending values", [](auto& in, auto&) { in.pending_values = 1; }},
        {"request pending", [](auto& in, auto&) { in.request_pending = true; }},
        {"admission pending", [](auto& in, auto&) { in.admission_pending = true; }},
        {"not idle", [](auto& in, auto&) { in.not_idle = true; }},
        {"refresh pending", [](auto& in, auto&) { in.refresh_pending = true; }},
        {"blocked", [](auto& in, auto&) { in.blocked = true; }},
        {"import open", [](auto& in, auto&) { in.import_open = true; }},
        {"batch", [](auto&, auto& s) { s.batch = UnboundBatchTicket{}; }},
        {"needs observation", [](auto&, auto& s) { s.needs_observation = true; }},
        {"session revision", [](auto& in, auto&) { in.session_revision->number = 8; }},
        {"no session revision", [](auto& in, auto&) { in.session_revision.reset(); }},
        {"observation authoring", [](auto& in, auto&) { in.observation->authoring.number = 10; }},
        {"observation fence", [](auto& in, auto&) { in.observation->private_fence = true; }},
        {"no observation", [](auto& in, auto&) { in.observation.reset(); }},
        {"status time", [](auto& in, auto&) { in.status_time = 0; }},
        {"owner", [](auto& in, auto&) { in.owner = 0; }},
        {"owner counter", [](auto& in, auto&) { in.owner_counter = 1; }},
        {"owner focused", [](auto& in, auto&) { in.owner_focused = true; }},
        {"owner detached", [](auto& in, auto&) { in.owner_detached = true; }},
        {"status text", [](auto& in, auto&) { in.status_text = "Edit the circuit."; }},
        {"session", [&](auto& in, auto&) { in.session = &session; }},
        {"diagnostics", [](auto& in, auto&) { in.diagnostics_summary = "scope"; }},
        {"view flag", [&](auto& in, auto&) { in.view_flags = other_flags; }},
        {"view text", [&](auto& in, auto&) { in.view_texts = other_texts; }},
        {"edit pending", [](auto& in, auto&) { in.edit_pending = true; }},
        {"reload requested", [](auto& in, auto&) { in.reload_requested = true; }},
        {"needs snapshot", [](auto& in, auto&) { in.needs_snapshot = true; }},
        {"request in flight", [](auto& in, auto&) { in.request = FingerprintRequest{}; }},
        {"request kind", [](auto& in, auto&) { in.request = FingerprintRequest{.ticket = {}, .kind = 5}; }},
        {"progress", [](auto& in, auto&) { in.progress = FingerprintProgress{}; }},
        {"rendered",
         [](auto& in, auto&) {
             in.progress = FingerprintProgress{{}, 0, 0};
         }},
        {"client", [](auto& in, auto&) { in.client = 2; }},
        {"latest unbound edit", [](auto&, auto& s) { s.latest = LatestUnboundEdit{}; }},
        // The end marker keeps neighbouring texts apart.
        {"text moved across a boundary",
         [](auto& in, auto&) {
             // The letters are those of the status text in base(), in the same order, with the
             // last t moved to another field. Hashing the characters alone could not tell the two
             // apart.
             in.status_text = "Edit the circui";
             in.diagnostics_summary = "t";
         }},
    };
    for (const auto& [name, change] : changes) {
        CoordinatorFingerprintInput in = base();
        UnboundState s;
        change(in, s);
        EXPECT_NE(coordinator_fingerprint(s, in), pinned) << name;
    }
    // The gesture and its phases.
    UnboundState s;
    // The gesture is followed through opening, a sent value, its end and going stale. The last two
    // are both compared with the fingerprint taken after the value.
    ASSERT_TRUE(begin_unbound_gesture(s, context(), 1, 0, parameter(2, 20)));
    const std::uint64_t open = coordinator_fingerprint(s, base());
    EXPECT_NE(open, pinned);
    ASSERT_TRUE(perform_unbound_gesture(s, 1, parameter_value(2, 20, 0.5f),
                                        [](const ControlWire&) -> Status<EditorSessionError> { return {}; }));
    const std::uint64_t moved = coordinator_fingerprint(s, base());
    EXPECT_NE(moved, open);
    // Works on a copy, so that s is still unfinished when the host change below makes it stale.
    UnboundState finished = s;
    finished.gesture->finished = true;
    EXPECT_NE(coordinator_fingerprint(finished, base()), moved);
    ASSERT_TRUE(note_host_control_change(s, context(), 1, parameter(2, 20)));
    EXPECT_NE(coordinator_fingerprint(s, base()), moved);
}

}  // namespace
}  // namespace orrin::plugin::view
