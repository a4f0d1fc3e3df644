/*
 * Tests the queue that carries render faults from the audio side to a reader. Each recorded fault
 * gets the next ordinal and is either queued or, when the ring is full, counted as dropped; drain
 * moves events out in order and reports the health alongside. The tests cover order, overflow, the
 * permanent stop once a counter runs out, and one thread recording while another drains. Small
 * helpers build events and collect ordinals.
 */
#include "orrin/synth_host/runtime/owner/diagnostics.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "orrin/synth_host/runtime/owner/owner.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "session_fixture.hpp"

namespace orrin::synth_host {
namespace {

using Slots = std::array<std::optional<RenderFaultEvent>, kRenderDiagnosticEvents>;

std::unique_ptr<RenderDiagnosticsChannel> channel() {
    auto made = RenderDiagnosticsChannel::create();
    EXPECT_TRUE(made) << made.error().message();
    return std::move(made).value();
}

// The one argument sets offset, completed and requested, so a drained event shows which call made
// it. The ordinal is left for the channel to assign.
RenderFaultEvent event_at(std::uint64_t completed) {
    RenderFaultEvent event;
    event.fault = RenderFault{.offset = completed};
    event.completed = completed;
    event.scope = {7, 2};
    event.requested = completed + 1;
    return event;
}

// moved must not exceed what the last drain returned, since each slot below it is read without a
// check.
std::vector<std::uint64_t> ordinals(const Slots& slots, std::uint64_t moved) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 0; i < moved; ++i) out.push_back(slots[i]->ordinal);
    return out;
}

TEST(RenderDiagnostics, OrdinalsQueueInOrderAndCompletionClearsActive) {
    auto ring = channel();
    Slots slots;
    EXPECT_EQ(ring->drain(slots).moved, 0u);
    EXPECT_EQ(ring->health(), RenderDiagnosticHealth{});

    {
        // The guard covers just the recording; the checks and vectors below may allocate.
        testing::AllocationGuard guard;
        for (std::uint64_t f = 0; f < 3; ++f) ring->record_fault(event_at(f));
        EXPECT_EQ(guard.counts().allocations, 0u);
    }
    const auto drained = ring->drain(slots);
    ASSERT_EQ(drained.moved, 3u);
    EXPECT_EQ(ordinals(slots, 3), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(slots[2]->completed, 2u);
    EXPECT_EQ(slots[2]->scope, (SessionRevision{7, 2}));
    // The fields are the last ordinal, whether a fault is active, the dropped count and whether
    // the channel is exhausted.
    EXPECT_EQ(drained.health, (RenderDiagnosticHealth{3, true, 0, false}));

    ring->record_complete();
    EXPECT_EQ(ring->health(), (RenderDiagnosticHealth{3, false, 0, false}));
    EXPECT_EQ(ring->drain(slots).moved, 0u);
}

TEST(RenderDiagnostics, AFullRingCountsDropsAndDrainsInCapacityChunks) {
    auto ring = channel();
    for (std::uint64_t f = 0; f < 12; ++f) ring->record_fault(event_at(f));
    // The ring holds 8, so 12 faults leave 4 dropped. Dropped faults use up ordinals too, hence
    // 12.
    EXPECT_EQ(ring->health(), (RenderDiagnosticHealth{12, true, 4, false}));

    Slots slots;
    // A drain moves no more than the span holds: 3 go out and 5 stay queued, which makes room for
    // one more fault and 6 in the next drain.
    const auto first = ring->drain(std::span(slots).first(3));
    ASSERT_EQ(first.moved, 3u);
    EXPECT_EQ(ordinals(slots, 3), (std::vector<std::uint64_t>{1, 2, 3}));
    ring->record_fault(event_at(0));  // room again: ordinal 13 follows 8
    const auto rest = ring->drain(slots);
    ASSERT_EQ(rest.moved, 6u);
    EXPECT_EQ(ordinals(slots, 6), (std::vector<std::uint64_t>{4, 5, 6, 7, 8, 13}));
    EXPECT_EQ(rest.health, (RenderDiagnosticHealth{13, true, 4, false}));
}

TEST(RenderDiagnostics, ExhaustionStopsQueueingForGood) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    Slots slots;
    {
        // The last ordinal is 2^63 - 2; the fault after it exhausts the channel.
        auto ring = channel();
        // Starts one short of the end: the next fault takes 2^63 - 2, and the one after finds no
        // ordinal left.
        ring->set_ordinal_for_testing((std::uint64_t{1} << 63) - 3);
        ring->record_fault(event_at(0));
        EXPECT_EQ(ring->health(), (RenderDiagnosticHealth{(std::uint64_t{1} << 63) - 2, true, 0, false}));
        ring->record_fault(event_at(0));
        // Once exhausted, the reported ordinal is 0, but the fault still shows as active until a
        // completion clears it.
        EXPECT_EQ(ring->health(), (RenderDiagnosticHealth{0, true, 0, true}));
        ring->record_complete();
        EXPECT_EQ(ring->health(), (RenderDiagnosticHealth{0, false, 0, true}));
        // A fault after exhaustion is neither queued nor counted, and does not set the active flag
        // again.
        ring->record_fault(event_at(0));
        EXPECT_EQ(ring->drain(slots).moved, 1u);  // only the event before exhaustion
        EXPECT_EQ(ring->health(), (RenderDiagnosticHealth{0, false, 0, true}));
    }
    {
        // The dropped count saturates and exhausts the channel.
        auto ring = channel();
        // The ring is filled first so that the next fault has to be dropped, which takes the count
        // from kMax - 1 to kMax.
        for (std::uint64_t f = 0; f < kRenderDiagnosticEvents; ++f) ring->record_fault(event_at(f));
        ring->set_dropped_for_testing(kMax - 1);
        ring->record_fault(event_at(0));
        EXPECT_EQ(ring->health(), (RenderDiagnosticHealth{0, true, kMax, true}));
        ring->record_fault(event_at(0));
        // The count stays at its maximum and does not wrap to 0.
        EXPECT_EQ(ring->health().dropped, kMax);
        EXPECT_EQ(ring->drain(slots).moved, kRenderDiagnosticEvents);
        // The drain has made room, yet nothing is queued: exhaustion outlasts a full ring.
        ring->record_fault(event_at(0));
        EXPECT_EQ(ring->drain(slots).moved, 0u);
    }
}

TEST(RenderDiagnosticsConcurrent, AudioSideNeverWaitsForTheDrain) {
    auto ring = channel();
    constexpr std::uint64_t kFaults = 20000;
    std::thread audio([&] {
        testing::AllocationGuard guard;
        for (std::uint64_t f = 0; f < kFaults; ++f) ring->record_fault(event_at(f));
        EXPECT_EQ(guard.counts().allocations, 0u);
        // Frees are checked as well as allocations, since releasing memory can also stall an audio
        // thread.
        EXPECT_EQ(guard.counts().frees, 0u);
    });
    std::uint64_t received = 0;
    std::uint64_t last = 0;
    Slots slots;
    for (;;) {
        const auto drained = ring->drain(slots);
        for (std::uint64_t i = 0; i < drained.moved; ++i) {
            // Ordinals must rise but need not be consecutive, as dropped faults leave gaps.
            EXPECT_GT(slots[i]->ordinal, last);
            last = slots[i]->ordinal;
        }
        received += drained.moved;
        // The last ordinal is published before its push: what is still in
        // flight is drained after the join.
        if (drained.health.ordinal == kFaults && drained.moved == 0) break;
    }
    audio.join();
    // The starting 1 merely enters the loop. The body replaces it before the step adds it, so just
    // drained events are counted.
    for (std::uint64_t moved = 1; moved != 0; received += moved) moved = ring->drain(slots).moved;
    // Each fault is either received or dropped, whatever the timing of the two threads, so the sum
    // is exact.
    EXPECT_EQ(received + ring->health().dropped, kFaults);
}

TEST(RenderDiagnostics, AFreshOwnerHasNothingToDrain) {
    auto owner = Owner::create(initial_state_zero());
    // The owner's own drain must report the same untouched health as a channel that has recorded
    // nothing.
    ASSERT_TRUE(owner) << owner.error().message();
    Slots slots;
    const auto drained = (*owner)->drain_render_diagnostics(slots);
    EXPECT_EQ(drained.moved, 0u);
    EXPECT_EQ(drained.health, RenderDiagnosticHealth{});
}

}  // namespace
}  // namespace orrin::synth_host
