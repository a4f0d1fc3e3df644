// Host gestures, the component handler and the processor state handed to the
// controller, seen from a recording host.
#include <gtest/gtest.h>

#include <thread>

#include "controller_fixture.hpp"
#include "orrin/plugin/controller/host_gestures.hpp"

namespace orrin::plugin::controller {
namespace {

using testing::HandlerCall;
using Kind = HandlerCall::Kind;

// Gesture calls run against an initialized controller while a recording handler logs what the host
// would see, and the tests compare that log with an expected sequence. begin_gesture yields a
// token that perform_gesture and end_gesture then need; the target comes from slot 0's binding.
// The tests also read back the controller's model, its generation counters and the handler's
// reference count. SetUp initializes on the test's own thread, because gestures from another
// thread are refused. Logs are cleared midway where a comparison should cover just the calls made
// since.
struct Gestures : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(held.ec->initialize(nullptr), host::kResultOk);
        ASSERT_EQ(held.ec->setComponentHandler(&handler), host::kResultOk);
        target = held.binding(0).target();
    }
    ControllerShared& shared() { return held.shared(); }
    // A plain value of slot 0's law at a position.
    double plain_at(double position) { return held.binding(0).plain_of_normalized(position); }

    // The handler outlives the controller, which ends its gestures on release.
    testing::RecordingHandler handler;
    // Members are destroyed in reverse order, so the controller, declared after the handler, goes
    // first and its last end_edit still reaches a live object.
    HeldController held;
    synth_host::HostTarget target;
};

TEST_F(Gestures, BeginPerformEndReachTheHostInOrder) {
    auto token = begin_gesture(shared(), target);
    ASSERT_TRUE(token) << message(token.error());
    // perform_gesture takes a plain value and returns the normalized one it sent, so the expected
    // log and the stored value are checked against that result and not against 0.25 or 0.75.
    const auto first = perform_gesture(shared(), *token, plain_at(0.25));
    const auto second = perform_gesture(shared(), *token, plain_at(0.75));
    ASSERT_TRUE(first && second);
    // The refusal comes from the controller itself: the expected log below holds a single
    // begin_edit.
    EXPECT_EQ(begin_gesture(shared(), target).error(), GestureError::AlreadyActive);
    ASSERT_TRUE(end_gesture(shared(), *token));
    const std::vector<HandlerCall> expected{
        {Kind::begin_edit, 0}, {Kind::perform_edit, 0, *first}, {Kind::perform_edit, 0, *second}, {Kind::end_edit, 0}};
    EXPECT_EQ(handler.calls, expected);
    EXPECT_EQ(held.ec->getParamNormalized(0), *second);
    {
        // The guard sits in its own block because the gesture calls that follow take the same
        // model lock.
        auto model = shared().model.lock();
        EXPECT_TRUE((*model)->edited.test(0));
        EXPECT_EQ((*model)->gestures.size(), 0u);
    }
    // The ended token is stale; a new gesture on the target may begin.
    EXPECT_EQ(end_gesture(shared(), *token).error(), GestureError::Stale);
    EXPECT_EQ(perform_gesture(shared(), *token, plain_at(0.5)).error(), GestureError::Stale);
    auto again = begin_gesture(shared(), target);
    ASSERT_TRUE(again);
    // A fresh number keeps the ended token from matching the new gesture, although both name the
    // same target.
    EXPECT_NE(again->number, token->number);
    // Values outside the law's domain never reach the host.
    handler.calls.clear();
    for (double bad : {double(NAN), double(INFINITY), -1e300, 1e300}) {
        EXPECT_EQ(perform_gesture(shared(), *again, bad).error(), GestureError::OutsideDomain) << bad;
    }
    EXPECT_TRUE(handler.calls.empty());
    // The depth counter must be back at zero after accepted and refused calls alike, or later
    // gestures would look nested in a host callback.
    EXPECT_EQ(shared().depth.load(), 0u);
}

TEST_F(Gestures, DroppedTokensEndOnlyTheirLiveGestures) {
    auto first = begin_gesture(shared(), target);
    auto second = begin_gesture(shared(), held.binding(1).target());
    ASSERT_TRUE(first && second);
    // A copy with another owner stands for a token of a different controller; it must not end the
    // gesture that has the same number here.
    GestureToken foreign = *first;
    foreign.owner += 1;
    handler.calls.clear();
    // Three tokens go in and one end_edit comes out: the foreign one is skipped, the first *first
    // ends its gesture, and the repeat is already stale.
    const GestureToken dropped[] = {foreign, *first, *first};
    end_gestures_for(shared(), dropped);
    EXPECT_EQ(handler.calls, (std::vector<HandlerCall>{{Kind::end_edit, 0}}));
    EXPECT_TRUE(perform_gesture(shared(), *second, held.binding(1).plain_of_normalized(0.5)));
    EXPECT_EQ(end_gesture(shared(), *first).error(), GestureError::Stale);
}

TEST_F(Gestures, RefusalsBeforeAnyHostCall) {
    EXPECT_EQ(begin_gesture(shared(), synth_host::HostTarget::macro(999)).error(), GestureError::NotBound);
    EXPECT_EQ(message(GestureError::NotBound), "target is not bound to host automation");
    EXPECT_TRUE(handler.calls.empty());

    // A host refusing beginEdit leaves no gesture behind.
    handler.answer = host::kResultFalse;
    EXPECT_EQ(begin_gesture(shared(), target).error(), GestureError::BeginRejected);
    // The host saw begin_edit and refused it, so no end_edit is owed.
    EXPECT_EQ(handler.calls, (std::vector<HandlerCall>{{Kind::begin_edit, 0}}));
    handler.answer = host::kResultOk;
    // Success on the same target shows that the refused begin was not kept, since otherwise this
    // would answer AlreadyActive.
    auto token = begin_gesture(shared(), target);
    ASSERT_TRUE(token);
    const double before = held.ec->getParamNormalized(0);
    handler.answer = host::kResultFalse;
    EXPECT_EQ(perform_gesture(shared(), *token, plain_at(0.5)).error(), GestureError::PerformRejected);
    // A value the host refuses is not kept by the controller either.
    EXPECT_EQ(held.ec->getParamNormalized(0), before);
    EXPECT_EQ(end_gesture(shared(), *token).error(), GestureError::EndRejected);
}

TEST_F(Gestures, HostCallingBackKeepsItsValueAndCannotNest) {
    auto token = begin_gesture(shared(), target);
    ASSERT_TRUE(token);
    const synth_host::HostTarget other = held.binding(1).target();
    std::optional<GestureError> nested;
    handler.during = [&](const HandlerCall& call) {
        if (call.kind != Kind::perform_edit) return;
        // This write arrives while the perform of 0.75 is still inside the handler, as when a host
        // answers performEdit with a value of its own.
        EXPECT_EQ(held.ec->setParamNormalized(0, 0.125), host::kResultOk);
        // The nested begin uses another slot, so its refusal can come from the running callback
        // and not from AlreadyActive.
        nested = begin_gesture(shared(), other).error();
    };
    const auto sent = perform_gesture(shared(), *token, plain_at(0.75));
    ASSERT_TRUE(sent);
    EXPECT_NE(*sent, 0.125);
    // The host's 0.125 wins over the value just sent; storing the sent value after the callback
    // would overwrite it.
    EXPECT_EQ(held.ec->getParamNormalized(0), 0.125);
    EXPECT_EQ(nested, GestureError::CallbackInProgress);
    // Without this reset the callback would write 0.125 again during the next perform.
    handler.during = nullptr;
    // The next perform is the gesture's again.
    const auto next = perform_gesture(shared(), *token, plain_at(0.5));
    ASSERT_TRUE(next);
    EXPECT_EQ(held.ec->getParamNormalized(0), *next);
}

TEST_F(Gestures, ATicketStaleDuringBeginEditStillGetsItsEndEdit) {
    handler.during = [&](const HandlerCall& call) {
        if (call.kind == Kind::begin_edit) {
            // The handler is removed while its own beginEdit is still running, so the gesture is
            // out of date before begin_gesture can hand out a token.
            EXPECT_EQ(held.ec->setComponentHandler(nullptr), host::kResultOk);
        }
    };
    EXPECT_EQ(begin_gesture(shared(), target).error(), GestureError::Stale);
    EXPECT_EQ(handler.calls, (std::vector<HandlerCall>{{Kind::begin_edit, 0}, {Kind::end_edit, 0}}));
    // One reference is left, the test's own: neither the slot nor the abandoned gesture still
    // holds the handler.
    EXPECT_EQ(handler.references(), 1);
}

TEST_F(Gestures, NewComponentStateEndsOpenGesturesAndRestarts) {
    auto token = begin_gesture(shared(), target);
    ASSERT_TRUE(token);
    const auto generation = gesture_generation(shared());
    ASSERT_TRUE(generation);
    handler.calls.clear();
    ASSERT_EQ(held.adopt(held.state()), host::kResultOk);
    // The order matters: the open edit is closed before the host is told to restart.
    EXPECT_EQ(handler.calls, (std::vector<HandlerCall>{{Kind::end_edit, 0}, {Kind::restart, 0, 0.0, 20}}));
    EXPECT_EQ(perform_gesture(shared(), *token, plain_at(0.5)).error(), GestureError::Stale);
    // The pair's second number rises by one for each adopted state, which lets a caller notice
    // that its gestures belong to an older model.
    EXPECT_EQ(gesture_generation(shared())->second, generation->second + 1);
}

TEST_F(Gestures, ALatencyChangeRestartsWithItsFlag) {
    synth_host::State state = held.state();
    limiter_effects(state);
    const auto checked = synth_host::validate_host_state(state);
    ASSERT_TRUE(checked) << checked.error().message();
    auto token = begin_gesture(shared(), target);
    ASSERT_TRUE(token);
    handler.calls.clear();
    ASSERT_EQ(held.adopt(state), host::kResultOk);
    // 28 is 20 plus 8, the VST 3 flag for changed latency; 20 alone is what an adopted state
    // without a latency change sends.
    EXPECT_EQ(handler.calls, (std::vector<HandlerCall>{{Kind::end_edit, 0}, {Kind::restart, 0, 0.0, 28}}));
    handler.calls.clear();
    // Adopting the same state again leaves the latency as it is, so the 8 drops out, and with no
    // gesture open there is no end_edit.
    ASSERT_EQ(held.adopt(state), host::kResultOk);
    EXPECT_EQ(handler.calls, (std::vector<HandlerCall>{{Kind::restart, 0, 0.0, 20}}));
}

TEST(GestureRelease, TheLastReleaseEndsOpenGestures) {
    testing::RecordingHandler handler;
    {
        // The inner block destroys the controller while the handler is still there to be examined,
        // which the shared fixture could not show.
        HeldController held;
        ASSERT_EQ(held.ec->initialize(nullptr), host::kResultOk);
        ASSERT_EQ(held.ec->setComponentHandler(&handler), host::kResultOk);
        ASSERT_TRUE(begin_gesture(held.shared(), held.binding(0).target()));
    }
    EXPECT_EQ(handler.calls.back(), (HandlerCall{Kind::end_edit, 0}));
    EXPECT_EQ(handler.references(), 1);
}

TEST_F(Gestures, UnreadableComponentStatesChangeNothing) {
    // Slot 3 gets a known value first, so that a refused state which reset the parameters would
    // show up below.
    ASSERT_EQ(held.ec->setParamNormalized(3, 0.5), host::kResultOk);
    auto token = begin_gesture(shared(), target);
    ASSERT_TRUE(token);
    handler.calls.clear();
    const std::uint64_t generation = shared().model_generation.load();
    auto json = held.state().write_json();
    ASSERT_TRUE(json);
    std::vector<std::uint8_t> truncated = framed(*json);
    // One byte short: the length in front promises more than the stream delivers.
    truncated.resize(truncated.size() - 1);
    // Read as a little-endian length, these bytes announce 69,206,017 bytes, and none follow.
    std::vector<std::uint8_t> huge{0x01, 0x00, 0x20, 0x04};  // 0x4200001
    const std::vector<std::vector<std::uint8_t>> streams{
        framed("{\"version\":1}"), framed("not json"), framed(""), truncated, huge, {0xFF, 0xFF, 0xFF, 0xFF}};
    for (const auto& bytes : streams) {
        testing::MemoryStream stream(bytes);
        EXPECT_EQ(held.ec->setComponentState(&stream), host::kInvalidArgument);
    }
    testing::StreamFaults zero;
    zero.zero_read_at = 1;
    // The bytes are valid here, so the refusal comes from the stream's fault alone.
    testing::MemoryStream zero_read(framed(*json), zero);
    EXPECT_EQ(held.ec->setComponentState(&zero_read), host::kInvalidArgument);
    EXPECT_EQ(held.ec->setComponentState(nullptr), host::kInvalidArgument);
    EXPECT_EQ(shared().model_generation.load(), generation);
    EXPECT_EQ(held.ec->getParamNormalized(3), 0.5);
    EXPECT_TRUE(handler.calls.empty());
    // The token taken before the bad streams still works, so none of them ended the gesture.
    EXPECT_TRUE(perform_gesture(shared(), *token, plain_at(0.5)));
    // A state read in small chunks is read whole.
    testing::StreamFaults chunks;
    // The same valid bytes pass when they arrive in pieces, so a short read counts as progress and
    // not as the end.
    chunks.read_chunk = 7;
    testing::MemoryStream chunked(framed(*json), chunks);
    EXPECT_EQ(held.ec->setComponentState(&chunked), host::kResultOk);
}

TEST_F(Gestures, HandlerAndLifecycleEndEveryGesture) {
    auto token = begin_gesture(shared(), target);
    ASSERT_TRUE(token);
    EXPECT_EQ(handler.references(), 3);  // the test's, the slot's and the gesture's
    ASSERT_EQ(held.ec->setComponentHandler(nullptr), host::kResultOk);
    EXPECT_EQ(handler.calls.back(), (HandlerCall{Kind::end_edit, 0}));
    EXPECT_EQ(handler.references(), 1);
    EXPECT_EQ(begin_gesture(shared(), target).error(), GestureError::NoHandler);
    EXPECT_EQ(message(GestureError::NoHandler), "the host has no component handler");

    // A second initialize fails; terminate ends gestures and lets the handler go.
    EXPECT_EQ(held.ec->initialize(nullptr), host::kResultFalse);
    ASSERT_EQ(held.ec->setComponentHandler(&handler), host::kResultOk);
    // The token is dropped at once, yet the gesture stays open: the end_edit logged after the
    // clear comes from terminate.
    ASSERT_TRUE(begin_gesture(shared(), target));
    handler.calls.clear();
    EXPECT_EQ(held.ec->terminate(), host::kResultOk);
    EXPECT_EQ(handler.calls, (std::vector<HandlerCall>{{Kind::end_edit, 0}}));
    EXPECT_EQ(handler.references(), 1);
    // The handler is gone as well, but the thread check is made first, so the answer is
    // WrongThread and not NoHandler.
    EXPECT_EQ(begin_gesture(shared(), target).error(), GestureError::WrongThread);
    EXPECT_FALSE(gesture_generation(shared()));
    EXPECT_EQ(held.ec->initialize(nullptr), host::kResultOk);
}

TEST_F(Gestures, ConcurrentPerformFromAnotherThreadIsRefused) {
    auto token = begin_gesture(shared(), target);
    ASSERT_TRUE(token);
    std::optional<GestureError> refused;
    // Starts with a value, so that an empty result afterwards must come from the call on the other
    // thread.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> generation{{1, 1}};
    std::thread other([&] {
        refused = perform_gesture(shared(), *token, plain_at(0.5)).error();
        generation = gesture_generation(shared());
    });
    // Joining before the checks makes the other thread's writes visible here.
    other.join();
    EXPECT_EQ(refused, GestureError::WrongThread);
    EXPECT_EQ(message(*refused), "parameter gestures require the initialized host UI thread");
    EXPECT_FALSE(generation);
    // The single entry is the begin_edit from this thread; the refused perform did not reach the
    // host.
    EXPECT_EQ(handler.calls.size(), 1u);
}

}  // namespace
}  // namespace orrin::plugin::controller
