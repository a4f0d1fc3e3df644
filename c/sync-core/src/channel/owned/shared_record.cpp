/*
 * Counts references to a record and has control threads destroy it: a last release there deletes
 * it directly, while one on the audio side links it into a global list that a later collection
 * empties.
 */
#include "orrin/sync/channel/owned/shared_record.hpp"

#include "orrin/base/assert.hpp"

#include <limits>

namespace orrin::sync {
namespace {

// Push-only Treiber stack emptied whole by exchange, so there is no ABA hazard.
std::atomic<SharedRecord*> g_retired{nullptr};

}  // namespace

void SharedRecord::retain() noexcept {
    const std::uint64_t before = references_.fetch_add(1, std::memory_order_relaxed);
    check(before < std::numeric_limits<std::uint64_t>::max() / 2, "shared channel reference count overflow");
}

void SharedRecord::release_on_control_side() noexcept {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
    // The record may already be deleted here, so nothing from this point on may touch its members.
    collect_retired_records();
}

void SharedRecord::release_on_audio_side() noexcept {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    SharedRecord* head = g_retired.load(std::memory_order_relaxed);
    do {
        // A failed exchange reloads head, so the link is rewritten on each retry; release order
        // lets the collector see it.
        next_retired_ = head;
    } while (!g_retired.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
}

std::uint64_t collect_retired_records() noexcept {
    SharedRecord* node = g_retired.exchange(nullptr, std::memory_order_acquire);
    std::uint64_t count = 0;
    while (node != nullptr) {
        // Read before the delete, which ends the node's own link.
        SharedRecord* next = node->next_retired_;
        delete node;
        node = next;
        ++count;
    }
    return count;
}

}  // namespace orrin::sync
