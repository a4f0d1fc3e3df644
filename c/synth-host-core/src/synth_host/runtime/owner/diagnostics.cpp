/*
 * Carries render fault events from one producer to one consumer through a ring, beside an atomic
 * status word that can be read without draining. The word holds twice the latest fault's ordinal,
 * plus one until completion is recorded. Its two top values are reserved to mark exhaustion, after
 * which no further fault is recorded.
 */
#include "orrin/synth_host/runtime/owner/diagnostics.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace orrin::synth_host {

namespace {

constexpr std::uint64_t kAllOnes = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kExhaustedAtRest = kAllOnes - 1;
// Ordinal 2^63 - 2 gives the word 2^64 - 3, just below kExhaustedAtRest. One ordinal more would
// run into the reserved values.
constexpr std::uint64_t kLastOrdinal = (std::uint64_t{1} << 63) - 2;

static_assert(std::is_trivially_copyable_v<RenderFaultEvent>, "the ring copies events by bytes");

}  // namespace

Result<std::unique_ptr<RenderDiagnosticsChannel>, HostStateError> RenderDiagnosticsChannel::create() {
    auto ring = sync::SpscRing<RenderFaultEvent>::create(kRenderDiagnosticEvents);
    if (!ring) return refuse_host_state("render diagnostic channel unavailable");
    return std::unique_ptr<RenderDiagnosticsChannel>(new RenderDiagnosticsChannel(std::move(*ring)));
}

void RenderDiagnosticsChannel::record_fault(RenderFaultEvent event) noexcept {
    if (word_.load(std::memory_order_relaxed) >= kExhaustedAtRest) return;
    if (ordinal_ >= kLastOrdinal) {
        word_.store(kAllOnes, std::memory_order_release);
        return;
    }
    // The ordinal is spent before the push, so an event lost to a full ring leaves a gap in the
    // drained sequence.
    event.ordinal = ++ordinal_;
    word_.store(2 * event.ordinal + 1, std::memory_order_release);
    if (ring_->push_one(event)) return;
    const std::uint64_t dropped = dropped_.load(std::memory_order_relaxed) + 1;
    dropped_.store(dropped, std::memory_order_release);
    if (dropped == kAllOnes) word_.store(kAllOnes, std::memory_order_release);
}

void RenderDiagnosticsChannel::record_complete() noexcept {
    const std::uint64_t word = word_.load(std::memory_order_relaxed);
    // Clearing the low bit keeps the ordinal: word 7 (ordinal 3, active) becomes 6. An exhausted
    // word stays exhausted.
    word_.store(word >= kExhaustedAtRest ? kExhaustedAtRest : word & ~std::uint64_t{1}, std::memory_order_release);
}

RenderDiagnosticHealth RenderDiagnosticsChannel::health() const noexcept {
    const std::uint64_t word = word_.load(std::memory_order_acquire);
    const bool exhausted = word >= kExhaustedAtRest;
    return {exhausted ? 0 : word / 2, (word & 1) != 0, dropped_.load(std::memory_order_acquire), exhausted};
}

DrainedRenderDiagnostics RenderDiagnosticsChannel::drain(std::span<std::optional<RenderFaultEvent>> out) noexcept {
    std::array<RenderFaultEvent, kRenderDiagnosticEvents> scratch;
    std::uint64_t moved = 0;
    // Works in chunks of at most the scratch size; a short pop means the ring had run empty.
    // Entries of out beyond the returned count are left untouched.
    while (moved < out.size()) {
        const std::uint64_t want = std::min<std::uint64_t>(out.size() - moved, scratch.size());
        const std::uint64_t got = ring_->pop(scratch.data(), want);
        for (std::uint64_t i = 0; i < got; ++i) out[moved + i] = scratch[i];
        moved += got;
        if (got < want) break;
    }
    return {moved, health()};
}

}  // namespace orrin::synth_host
