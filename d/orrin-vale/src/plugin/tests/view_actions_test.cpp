// The editor's gesture actions seen from a recording host: bound targets go
// to the host, the view's list of host gestures keeps what it opened.
#include <gtest/gtest.h>

#include "controller_fixture.hpp"
#include "orrin/plugin/controller/host_gestures.hpp"
#include "orrin/plugin/controller/model.hpp"
#include "orrin/plugin/view/actions/actions.hpp"
#include "orrin/plugin/view/coordinator/port.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::plugin::actions {
namespace {

using controller::HeldController;
using synth_host::HostTarget;
namespace host = testing::host;
using testing::HandlerCall;
using Kind = HandlerCall::Kind;

// Turns a result into text so that one EXPECT_EQ checks both the failure and its reason. An
// unexpected success shows up as "(success)" in the test output instead of an empty message.
template <class T>
std::string refusal(const T& r) {
    return r ? std::string("(success)") : std::string(r.error());
}

struct Actions : ::testing::Test {
    // The handler is set after initialize, and target is taken from binding 0, so tests that use
    // target work with a gesture the host has a parameter for.
    void SetUp() override {
        ASSERT_EQ(held.ec->initialize(nullptr), host::kResultOk);
        ASSERT_EQ(held.ec->setComponentHandler(&handler), host::kResultOk);
        target = held.binding(0).target();
    }
    controller::ControllerShared& shared() { return held.shared(); }
    // A fresh ViewActions is built for each apply, over the same gesture list. What one action
    // leaves for the next therefore lives in that list and in the controller, not in the
    // ViewActions.
    ViewActions view(bool attached = true) {
        return ViewActions{shared(), *coordinator::editor_owner(shared()), 1, gestures, attached};
    }
    Status<coordinator::Error> apply(EditorAction action, bool attached = true) {
        ViewActions v = view(attached);
        return apply_action(v, std::move(action));
    }
    std::size_t listed() { return (*gestures.lock())->size(); }
    // ParameterEdit is given plain values, so positions from 0 to 1 go through the law of binding
    // 0 first.
    double plain_at(double position) { return held.binding(0).plain_of_normalized(position); }

    // Declared before held, so it is destroyed after it and the controller never outlives the
    // handler it was given.
    testing::RecordingHandler handler;
    HeldController held;
    PoisonLock<HostGestureList> gestures{kViewLock};
    HostTarget target;
};

TEST_F(Actions, ABoundGestureReachesTheHostOnceEachWay) {
    ASSERT_TRUE(apply(GestureBegin{target}));
    ASSERT_TRUE(apply(ParameterEdit{target, plain_at(0.25)}));
    // The same kind of edit with a value rounded through float, which must still reach the host as
    // a perform_edit.
    ASSERT_TRUE(apply(ParameterEdit{target, static_cast<float>(plain_at(0.75))}));
    ASSERT_TRUE(apply(GestureEnd{target}));
    ASSERT_EQ(handler.calls.size(), 4u);
    EXPECT_EQ(handler.calls[0].kind, Kind::begin_edit);
    EXPECT_EQ(handler.calls[1].kind, Kind::perform_edit);
    EXPECT_EQ(handler.calls[2].kind, Kind::perform_edit);
    EXPECT_EQ(handler.calls[3].kind, Kind::end_edit);
    EXPECT_EQ(listed(), 0u);

    // Without a begin, nothing reaches the host.
    handler.calls.clear();
    // The GestureEnd above took the entry off the list, so this edit finds no open gesture
    // although the target is still bound.
    EXPECT_EQ(refusal(apply(ParameterEdit{target, plain_at(0.5)})), kNeedsLiveGesture);
    EXPECT_TRUE(handler.calls.empty());
    // A detached view closes the gesture again at once.
    ASSERT_TRUE(apply(GestureBegin{target}, false));
    // The begin itself succeeds on a detached view, but its entry is gone at once: the host sees a
    // begin and an end, two calls in all.
    EXPECT_EQ(listed(), 0u);
    ASSERT_EQ(handler.calls.size(), 2u);
    EXPECT_EQ(handler.calls[1].kind, Kind::end_edit);
}

TEST_F(Actions, LosingFocusEndsTheDragAtTheHost) {
    // The port keeps its own gesture list, reached through host_gestures(), so the fixture's list
    // and listed() play no part in this test.
    coordinator::CoordinatorPort port(controller::controller_shared(held.raw), 1);
    ASSERT_TRUE(port.apply(GestureBegin{target}));
    ASSERT_TRUE(port.apply(ParameterEdit{target, plain_at(0.5)}));
    ASSERT_TRUE(port.drop_pending_gesture(1, false));  // what the view does on focus loss
    EXPECT_EQ(handler.calls.back().kind, Kind::end_edit);
    EXPECT_EQ(refusal(port.apply(ParameterEdit{target, plain_at(0.6)})), kNeedsLiveGesture);
}

TEST_F(Actions, AFrameAfterTheControllersGesturesMovedEndsTheViewsGestures) {
    coordinator::CoordinatorPort port(controller::controller_shared(held.raw), 1);
    // One frame runs before the gesture and one after it, with nothing taken from the controller,
    // to show that an ordinary frame leaves an open entry alone.
    port.frame_checks();
    ASSERT_TRUE(port.apply(GestureBegin{target}));
    port.frame_checks();  // nothing moved
    EXPECT_EQ((*port.host_gestures().lock())->size(), 1u);
    {
        // The inner scope drops the model lock before the port runs its next frame.
        auto model = shared().model.lock();
        (void)(*model)->gestures.take_active_gestures();
    }
    // The workbench's open editing transaction and drag go with them.
    sound_design::EditSession edits =
        sound_design::EditSession::from_patch(synth::presets::warm_poly(), 1, 1 << 20).value();
    port.page_workbench().macros.session = edits.begin("Authoring baseline");
    port.page_workbench().active_gesture = target;
    port.frame_checks();
    EXPECT_EQ((*port.host_gestures().lock())->size(), 0u);
    EXPECT_EQ(refusal(port.apply(ParameterEdit{target, plain_at(0.5)})), kNeedsLiveGesture);
    EXPECT_FALSE(port.page_workbench().macros.session);
    EXPECT_FALSE(port.page_workbench().active_gesture);
}

TEST_F(Actions, AGestureTheControllerTookLeavesAStaleEntry) {
    ASSERT_TRUE(apply(GestureBegin{target}));
    // The refused second begin must not add an entry, so the list still holds one.
    EXPECT_EQ(refusal(apply(GestureBegin{target})), controller::message(controller::GestureError::AlreadyActive));
    EXPECT_EQ(listed(), 1u);
    // The controller ends it on its own (as a new component state does).
    {
        auto model = shared().model.lock();
        (void)(*model)->gestures.take_active_gestures();
    }
    // The controller has forgotten the first gesture and accepts a new one, while the view's list
    // still holds the old entry. The same target is now listed twice, the stale entry first.
    ASSERT_TRUE(apply(GestureBegin{target}));
    EXPECT_EQ(listed(), 2u);
    // The first end meets the stale entry, removes it and reports Stale; the second end then
    // closes the live gesture. Two entries therefore need two ends to bring the list to zero.
    EXPECT_EQ(refusal(apply(GestureEnd{target})), controller::message(controller::GestureError::Stale));
    EXPECT_TRUE(apply(GestureEnd{target}));
    EXPECT_EQ(listed(), 0u);
}

TEST_F(Actions, UnboundEffectAndGlobalGesturesNeedNothingOnBeginAndEnd) {
    const HostTarget effect = HostTarget::output_effect({77, synth::EffectParameter::Level});
    handler.calls.clear();
    EXPECT_TRUE(apply(GestureBegin{effect}));
    EXPECT_TRUE(apply(GestureEnd{effect}));
    EXPECT_TRUE(handler.calls.empty());
    // Their edits go to private delivery, which needs the editor session.
    EXPECT_EQ(refusal(apply(ParameterEdit{effect, 0.5})), coordinator::kNeedsGesture);
    // History commands are refused with a different message from edits: they wait for a document,
    // not for a gesture.
    EXPECT_EQ(refusal(apply(coordinator::HistoryCommand{coordinator::command::Undo{}})),
              coordinator::kWaitingForDocument);
}

TEST(HostGestureList, TargetsDifferingInTheIndexByteAreOneBelow171AndSwapRemoval) {
    const auto param = [](std::uint8_t code, std::uint8_t index) {
        return HostTarget::parameter({synth::NodeId{4}, *synth::ParameterId::from_bytes(code, index)});
    };
    const struct {
        std::uint8_t code;
        bool same;
    } rows[] = {{0, true}, {170, true}, {171, false}, {200, false}};
    // An entry stored with index 1 is looked up with index 2. For codes 0 and 170 the lookup finds
    // it, because the index byte does not count there; for 171 and 200 it does count and the
    // lookup finds nothing.
    for (const auto& row : rows) {
        HostGestureList list;
        list.add({param(row.code, 1), std::nullopt});
        EXPECT_EQ(list.find(param(row.code, 2)) != nullptr, row.same) << int(row.code);
    }
    HostGestureList list;
    // Removing the first of 1, 2, 3 moves the last entry into the gap, which gives 3, 2. Callers
    // cannot rely on the order of entries after a removal.
    for (std::uint32_t id : {1u, 2u, 3u}) list.add({HostTarget::macro(id), std::nullopt});
    ASSERT_TRUE(list.remove(HostTarget::macro(1)));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.entries()[0].target, HostTarget::macro(3));
    EXPECT_EQ(list.entries()[1].target, HostTarget::macro(2));
}

// The view redraws when the controller's model moved or its pump expired.
// Not initialized, the controller's pump step always has work left, so the
// last view's release asks the host for the detached timer.
TEST(ViewFingerprint, FollowsTheControllersModelAndItsPumpsExpiry) {
    HeldController held;
    coordinator::CoordinatorPort port(controller::controller_shared(held.raw), 1);
    const std::uint64_t first = port.fingerprint();
    // Reading the fingerprint must not change it, or the view would redraw without end.
    EXPECT_EQ(port.fingerprint(), first);
    const auto slot = held.slot_of(synth_host::BindingLaw::Kind::ModuleParameter);
    ASSERT_TRUE(slot);
    ASSERT_EQ(held.ec->setParamNormalized(*slot, 0.25), host::kResultOk);
    const std::uint64_t edited = port.fingerprint();
    EXPECT_NE(edited, first);

    testing::TestRunLoop loop;
    // The static_cast picks the right base subobject of the loop first; the reinterpret_cast then
    // only renames that address for the vst side.
    auto* ours = reinterpret_cast<vst::IRunLoop*>(static_cast<host::IRunLoop*>(&loop));
    // This reference is the one the SharedRunLoop deleter releases, which keeps the count balanced
    // for a loop that lives on the stack.
    vst::add_ref(ours);
    controller::ControllerPump& pump = *held.shared().pump;
    ASSERT_TRUE(pump.start(view::SharedRunLoop(ours, [](vst::IRunLoop* p) { vst::release(p); })));
    // Starting the pump is no reason to redraw; the fingerprint moves further down, when the pump
    // expires.
    EXPECT_EQ(port.fingerprint(), edited);
    loop.answer = host::kResultFalse;  // the host refuses the detached timer
    pump.release();
    ASSERT_TRUE(pump.expired());
    EXPECT_NE(port.fingerprint(), edited);
}

}  // namespace
}  // namespace orrin::plugin::actions
