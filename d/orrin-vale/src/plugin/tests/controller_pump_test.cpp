/*
 * Checks how the controller pump keeps stepping on a host run loop timer once its views have let
 * go, and when that timer ends. The tests call start for each view and release for each that
 * leaves, then move host time and the fake clock together and read the run loop's timer count, the
 * step count and the pump's expiry. The step callback reports whether work is pending, which
 * decides whether the timer goes on. Start and release must balance: the timer appears only after
 * the last release.
 */
#include "orrin/plugin/controller/pump.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "orrin/plugin/testing/host_kit.hpp"

namespace orrin::plugin::controller {
namespace {

namespace host = testing::host;
using Clock = std::chrono::steady_clock;

struct PumpFixture {
    testing::TestRunLoop loop;
    Clock::time_point now{};
    int steps = 0;
    bool pending = true;
    // Declared last so that it is destroyed first, while the members its callbacks reach through
    // this still exist.
    std::shared_ptr<ControllerPump> pump =
        ControllerPump::create([this] { return now; },
                               [this] {
                                   ++steps;
                                   return Result<bool, service::editor::EditorSessionError>(pending);
                               });
    view::SharedRunLoop shared() {
        auto* ours = reinterpret_cast<vst::IRunLoop*>(static_cast<host::IRunLoop*>(&loop));
        // Takes the reference that the deleter gives back when the last shared copy goes.
        vst::add_ref(ours);
        return view::SharedRunLoop(ours, [](vst::IRunLoop* p) { vst::release(p); });
    }
    bool has_holder() {
        return pump->inspect([](PumpState* s) { return s->timer != nullptr; });
    }
    // Host time and the fake clock move together.
    std::size_t advance_ms(std::uint64_t& at, std::uint64_t ms) {
        at += ms;
        now += std::chrono::milliseconds(ms);
        return loop.set_clock(at);
    }
};

TEST(ControllerPump, TheHostsRunLoopFiresTheDetachedTimerEvery30ms) {
    PumpFixture f;
    ASSERT_TRUE(f.pump->start(f.shared()));
    EXPECT_EQ(f.loop.timers(), 0u);  // an attached view drives the editor itself
    f.pump->release();
    ASSERT_EQ(f.loop.timers(), 1u);
    EXPECT_EQ(f.steps, 1);
    std::uint64_t at = 0;
    EXPECT_EQ(f.advance_ms(at, 29), 0u);
    EXPECT_EQ(f.advance_ms(at, 1), 1u);
    EXPECT_EQ(f.steps, 2);
    // One jump of 90 ms covers three periods of 30 ms, so three calls are made and steps goes from
    // 2 to 5.
    EXPECT_EQ(f.advance_ms(at, 90), 3u);
    EXPECT_EQ(f.steps, 5);

    // Nothing left to do: the timer stops and the holder goes.
    f.pending = false;
    f.advance_ms(at, 30);
    EXPECT_EQ(f.loop.timers(), 0u);
    EXPECT_FALSE(f.has_holder());
}

TEST(ControllerPump, TheDetachedTimerStopsFiveSecondsAfterTheLastViewWithWorkPending) {
    PumpFixture f;
    ASSERT_TRUE(f.pump->start(f.shared()));
    ASSERT_TRUE(f.pump->start(f.shared()));  // a second view
    f.pump->release();
    EXPECT_EQ(f.loop.timers(), 0u);  // one view still holds it
    f.pump->release();
    ASSERT_EQ(f.loop.timers(), 1u);
    std::uint64_t at = 0;
    for (int i = 0; i < 166; ++i) f.advance_ms(at, 30);  // 4.98 s
    EXPECT_EQ(f.loop.timers(), 1u);
    EXPECT_FALSE(f.pump->expired());
    // The 167th period reaches 5.01 s, past the five second limit, although pending is still true.
    f.advance_ms(at, 30);
    EXPECT_EQ(f.loop.timers(), 0u);
    EXPECT_TRUE(f.pump->expired());
    EXPECT_FALSE(f.has_holder());
}

TEST(ControllerPump, AViewAttachingTakesTheDetachedTimerBackAndARefusedRegistrationExpires) {
    PumpFixture f;
    ASSERT_TRUE(f.pump->start(f.shared()));
    f.pump->release();
    ASSERT_EQ(f.loop.timers(), 1u);
    ASSERT_TRUE(f.pump->start(f.shared()));
    EXPECT_EQ(f.loop.timers(), 0u);
    EXPECT_TRUE(f.has_holder());
    EXPECT_FALSE(f.pump->expired());

    // The run loop now refuses to register a timer, so the release below cannot leave a detached
    // pump running.
    f.loop.answer = host::kResultFalse;
    f.pump->release();
    EXPECT_TRUE(f.pump->expired());
    EXPECT_FALSE(f.has_holder());
}

TEST(ControllerPump, AReleasedPumpIsNotKeptByItsTimer) {
    PumpFixture f;
    ASSERT_TRUE(f.pump->start(f.shared()));
    f.pump->release();
    ASSERT_EQ(f.loop.timers(), 1u);
    std::weak_ptr<ControllerPump> weak = f.pump;
    f.pump.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(f.loop.timers(), 0u);
}

}  // namespace
}  // namespace orrin::plugin::controller
