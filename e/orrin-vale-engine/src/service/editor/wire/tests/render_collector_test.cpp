/*
 * Checks how collect_render_diagnostics keeps the eight newest render faults across calls. Each
 * call drains at most eight events from an owner, merges them by ordinal into the caller's
 * RetainedRenderEvents and returns a snapshot with freshly read health and status. Most tests
 * drive it through FakeOwner, where the order of pushes and collects decides what is kept and what
 * is evicted. One test takes the host's own Owner instead and carries its snapshot through the
 * wire encoder and decoder.
 */
#include "orrin/service/editor/wire/diagnostics/collector.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "orrin/service/editor/wire/diagnostics/wire.hpp"
#include "orrin/sync/channel/spsc/ring.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/runtime/owner/owner.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::service::editor::render_collector_tests {
namespace {

// The owner's two services over a real ring: the drain pops up to the slots
// given (nothing while `busy`), and each call reads a fresh health and status.
struct FakeOwner {
    // No test queues more than twelve events at once, so a refused push counts as a test failure.
    sync::SpscRing<RenderFaultEvent> ring{16};
    // Advanced by push alone; push_ordinal can therefore repeat or go back to an old ordinal
    // without disturbing the sequence.
    std::uint64_t next_ordinal = 1;
    bool busy = false;
    std::uint64_t reads = 0;

    void push(std::uint64_t count) {
        for (std::uint64_t i = 0; i < count; ++i) push_ordinal(next_ordinal++);
    }
    void push_ordinal(std::uint64_t ordinal) {
        RenderFaultEvent event;
        event.ordinal = ordinal;
        event.scope = {7, 1};
        event.requested = 64;
        event.fault = synth_host::RenderFault{};
        ASSERT_TRUE(ring.push_one(event));
    }
    DrainedRenderDiagnostics drain_render_diagnostics(std::span<std::optional<RenderFaultEvent>> out) noexcept {
        ++reads;
        std::uint64_t moved = 0;
        // The room left in the span is tested before pop_one, so an event is not taken from the
        // ring when there is no slot to put it in.
        RenderFaultEvent event;
        while (!busy && moved < out.size() && ring.pop_one(event)) out[moved++] = event;
        // The drain count serves as both the ordinal and the dropped count, so a test can tell
        // from health.dropped which call made a snapshot.
        return {moved, {reads, true, reads, false}};
    }
    // Does not count as a read itself: it repeats the number of the last drain, so a status read
    // after the third drain shows revision 3.
    SessionStatus read_session_status() const noexcept { return {{7, reads}, {7, reads}, std::nullopt}; }
};

std::vector<std::uint64_t> ordinals(const CollectedRenderDiagnostics& snapshot) {
    std::vector<std::uint64_t> out;
    // Dereferences without a check, so it relies on each slot below retained being filled.
    for (std::uint64_t i = 0; i < snapshot.retained; ++i) out.push_back(snapshot.events[i]->ordinal);
    return out;
}

// Occupied slots must form a run from slot 0 with nothing after it.
void expect_window_shape(const CollectedRenderDiagnostics& snapshot) {
    for (std::size_t i = 0; i < kRenderEventSlots; ++i)
        EXPECT_EQ(snapshot.events[i].has_value(), i < snapshot.retained);
}

TEST(RenderCollector, WindowKeepsTheEightNewestInOrder) {
    FakeOwner owner;
    RetainedRenderEvents window;

    auto snapshot = collect_render_diagnostics(window, owner);
    EXPECT_EQ(snapshot.retained, 0u);
    EXPECT_EQ(snapshot.evicted, 0u);
    EXPECT_FALSE(snapshot.output_scope);
    expect_window_shape(snapshot);

    owner.push(3);
    snapshot = collect_render_diagnostics(window, owner);
    EXPECT_EQ(ordinals(snapshot), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(snapshot.evicted, 0u);

    owner.push(5);
    snapshot = collect_render_diagnostics(window, owner);
    EXPECT_EQ(ordinals(snapshot), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The window is full with 1 to 8, so 9 and 10 push out 1 and 2 and evicted becomes 2.
    owner.push(2);
    snapshot = collect_render_diagnostics(window, owner);
    EXPECT_EQ(ordinals(snapshot), (std::vector<std::uint64_t>{3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(snapshot.retained, 8u);
    EXPECT_EQ(snapshot.evicted, 2u);
    expect_window_shape(snapshot);

    // Not newer than the newest retained: dropped, nothing else moves.
    owner.push_ordinal(10);
    owner.push_ordinal(4);
    const auto before = window;
    snapshot = collect_render_diagnostics(window, owner);
    EXPECT_EQ(window, before);
    // Events dropped on arrival do not count as evicted; the counter is for those that had held a
    // slot.
    EXPECT_EQ(snapshot.evicted, 2u);
}

TEST(RenderCollector, TwelvePendingTakeTwoCalls) {
    FakeOwner owner;
    RetainedRenderEvents window;
    // One call drains no more than eight: the first takes 1 to 8 and leaves four queued, the
    // second brings 9 to 12 and evicts 1 to 4.
    owner.push(12);
    auto snapshot = collect_render_diagnostics(window, owner);
    EXPECT_EQ(ordinals(snapshot), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(owner.ring.size(), 4u);
    snapshot = collect_render_diagnostics(window, owner);
    EXPECT_EQ(ordinals(snapshot), (std::vector<std::uint64_t>{5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(snapshot.evicted, 4u);
    EXPECT_EQ(owner.ring.size(), 0u);
}

TEST(RenderCollector, EvictedSaturates) {
    FakeOwner owner;
    RetainedRenderEvents window;
    owner.push(8);
    collect_render_diagnostics(window, owner);
    // With the counter at its maximum, a plain increment on the next eviction would wrap it to 0.
    window.evicted = std::numeric_limits<std::uint64_t>::max();
    owner.push(1);
    const auto snapshot = collect_render_diagnostics(window, owner);
    EXPECT_EQ(snapshot.evicted, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(snapshot.events[7]->ordinal, 9u);
}

TEST(RenderCollector, IdleAndBusyCallsKeepTheWindowWithFreshHealthAndStatus) {
    FakeOwner owner;
    RetainedRenderEvents window;
    owner.push(3);
    const auto first = collect_render_diagnostics(window, owner);
    const auto idle = collect_render_diagnostics(window, owner);
    owner.push(2);
    // The idle call found an empty ring; this one has two events waiting, but the drain hands out
    // none.
    owner.busy = true;
    const auto busy = collect_render_diagnostics(window, owner);
    for (const auto* later : {&idle, &busy}) {
        EXPECT_EQ(later->events, first.events);
        EXPECT_EQ(later->retained, 3u);
        EXPECT_EQ(later->evicted, 0u);
    }
    EXPECT_EQ(first.health.dropped, 1u);
    EXPECT_EQ(idle.health.dropped, 2u);
    EXPECT_EQ(busy.health.dropped, 3u);
    // Number 3 proves that the status is read after the drain; read before it, the revision would
    // still be 2.
    EXPECT_EQ(busy.status.installed, (SessionRevision{7, 3}));
    EXPECT_EQ(owner.ring.size(), 2u);  // left queued for the next call
}

TEST(RenderCollector, MergeAllocatesNothing) {
    FakeOwner owner;
    RetainedRenderEvents window;
    owner.push(8);
    collect_render_diagnostics(window, owner);
    // The window is already full, so the measured call does the most work: all eight slots are
    // replaced, 1 to 8 giving way to 9 to 16.
    owner.push(8);
    // Made before the guard, so that only the call and the assignment are measured.
    CollectedRenderDiagnostics snapshot;
    {
        orrin::testing::AllocationGuard guard;
        snapshot = collect_render_diagnostics(window, owner);
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
    EXPECT_EQ(snapshot.events[0]->ordinal, 9u);
    EXPECT_EQ(snapshot.evicted, 8u);
}

// The host runtime's owner, its audio side recording faults: what the
// collector takes from it is what the wire carries and the controller reads.
TEST(RenderCollector, FromTheHostOwnerThroughTheWire) {
    // Each stage is moved into the next, from patch to program to initial state to owner, so each
    // assertion has to come before the value is taken.
    auto patch = synth::presets::factory_patch(std::size_t{0});
    ASSERT_TRUE(patch);
    auto program = synth::compile::compile_patch(*patch, nullptr, nullptr);
    ASSERT_TRUE(program) << program.error().message();
    auto initial = synth_host::initial_host_state(std::move(program).value());
    ASSERT_TRUE(initial) << initial.error().message();
    auto owner = synth_host::Owner::create(std::move(initial).value());
    ASSERT_TRUE(owner) << owner.error().message();
    for (std::uint64_t completed : {0u, 5u, 9u}) {
        // The ordinal is left unset because the owner numbers the faults 1, 2, 3 as they are
        // recorded. Offset equals completed, completed stays below requested and the scope is the
        // current revision; the encoder would refuse the snapshot otherwise.
        RenderFaultEvent event;
        event.fault = synth_host::RenderFault{.offset = completed};
        event.completed = completed;
        event.requested = 64;
        event.scope = (*owner)->session_revision();
        (*owner)->diagnostics().record_fault(event);
    }
    RetainedRenderEvents window;
    const CollectedRenderDiagnostics snapshot = collect_render_diagnostics(window, **owner);
    EXPECT_EQ(ordinals(snapshot), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(snapshot.health, (RenderDiagnosticHealth{3, true, 0, false}));
    EXPECT_EQ(snapshot.status, (*owner)->read_session_status());
    const auto bytes = encode_render_diagnostics(snapshot);
    ASSERT_TRUE(bytes) << bytes.error().message();
    const auto decoded = decode_render_diagnostics(*bytes);
    ASSERT_TRUE(decoded) << decoded.error().message();
    CollectedRenderDiagnostics sent = snapshot;
    // The collector sets no output scope, and an absent one comes back from the wire as a default,
    // so the expected value needs it filled in.
    sent.output_scope = OutputScope{};
    EXPECT_EQ(*decoded, sent);
    // The health's ordinal is 3, which picks the third fault, the one recorded with 9 completed.
    EXPECT_EQ(active_render_event(*decoded)->completed, 9u);
}

TEST(RenderCollectorDeathTest, MoreThanEightDrainedStops) {
    RetainedRenderEvents window;
    // All nine slots are empty: the length of the span alone is enough to stop the process.
    std::array<std::optional<RenderFaultEvent>, 9> drained{};
    EXPECT_DEATH(merge_render_events(window, drained), "more than its capacity");
}

}  // namespace
}  // namespace orrin::service::editor::render_collector_tests
