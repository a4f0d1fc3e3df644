// Latest-value mailbox: the control thread publishes boxed values, the audio
// thread leases the newest one (optionally split into per-item shares) and
// gives it back to a slot; the control thread reclaims what came back and
// disposes of it. Leasing, releasing and mapping never allocate or free.
#pragma once

#include "orrin/base/assert.hpp"
#include "orrin/sync/channel/owned/shared_record.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace orrin::sync {

// A slot set is one 64-bit word with bit i standing for slot i, so a larger limit would need a
// wider set type as well as a bigger array.
inline constexpr std::uint32_t kMailboxMaxSlots = 64;
inline constexpr std::size_t kMappedLeaseCount = 64;

// A value whose lease may be split into one share per item.
template <class V>
concept BatchValue = requires(const V& v, std::size_t i) {
    typename V::Item;
    { v.item_count() } -> std::convertible_to<std::size_t>;
    { v.item(i) } -> std::convertible_to<const typename V::Item&>;
    { v.has_whole_part() } -> std::convertible_to<bool>;
};

template <class V>
class MailboxProducer;
template <class V>
class MailboxConsumer;
template <class V>
class MailboxLease;
template <class V>
class MappedLease;

namespace detail {

// A slot goes round in one direction: the consumer sets `claimed`, the last holder stores the
// value in `returned`, and the producer's reclaim empties `returned` and then clears `claimed`.
// The consumer clears `claimed` itself only for slots it claimed and then did not need.
template <class V>
struct LeaseSlot {
    std::atomic<V*> returned{nullptr};
    std::atomic<std::uint64_t> returned_set{0};
    // Shares still out after map_items; a lease released whole never touches it.
    std::atomic<std::uint64_t> holders{0};
    std::atomic<std::uint8_t> claimed{0};
};

template <class V>
class MailboxShared final : public SharedRecord {
public:
    explicit MailboxShared(std::uint32_t count) : slot_count(count) {}

    // Gives a value back to slot `index` with the slot set its lease had claimed.
    void give_back(std::uint32_t index, std::uint64_t set, V* value) noexcept {
        // The set must be written before the pointer: the release store of `returned` is what
        // makes the relaxed write visible to reclaim, which reads the set only after it has seen a
        // non-null pointer.
        slots[index].returned_set.store(set, std::memory_order_relaxed);
        slots[index].returned.store(value, std::memory_order_release);
    }

    std::array<LeaseSlot<V>, kMailboxMaxSlots> slots{};
    // The array has 64 entries whatever the count; leasing and reclaiming look at the first
    // `slot_count` only, and the rest keep their null pointers.
    const std::uint32_t slot_count;
    std::atomic<V*> latest{nullptr};
    std::atomic<std::uint8_t> closed{0};

private:
    // Frees the value nobody leased and those given back but not reclaimed. Leases and shares
    // retain the record while they hold a value, so none is still out when this runs.
    ~MailboxShared() override {
        delete latest.exchange(nullptr);
        for (auto& slot : slots) delete slot.returned.exchange(nullptr);
    }
};

}  // namespace detail

// One item's share of a split lease. It may be moved but not copied, and each share keeps its own
// reference on the record. The references from item() and value() must not be used after
// release(), since the producer may then free the value.
template <class V>
class MappedLease {
public:
    using Item = typename V::Item;
    MappedLease(MappedLease&& o) noexcept
        : item_(std::exchange(o.item_, nullptr)),
          value_(std::exchange(o.value_, nullptr)),
          shared_(std::exchange(o.shared_, nullptr)),
          slot_(o.slot_) {}
    MappedLease& operator=(MappedLease&&) = delete;
    ~MappedLease() { release(); }

    const Item& item() const noexcept { return *item_; }
    const V& value() const noexcept { return *value_; }

    // The last share to go gives the value back to its slot.
    void release() noexcept {
        if (shared_ == nullptr) return;
        // fetch_sub returns the count before the subtraction, so with three shares the calls see
        // 3, 2 and 1, and only the one that sees 1 stores the value. Acquire-release makes the
        // other shares' work on the value visible before it goes back.
        if (shared_->slots[slot_].holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            shared_->slots[slot_].returned.store(value_, std::memory_order_release);
        }
        item_ = nullptr;
        value_ = nullptr;
        // The record goes last because the slot written above lives inside it.
        std::exchange(shared_, nullptr)->release_on_audio_side();
    }

private:
    friend class MailboxLease<V>;
    MappedLease(const Item* item, V* value, detail::MailboxShared<V>* shared, std::uint32_t slot) noexcept
        : item_(item), value_(value), shared_(shared), slot_(slot) {}
    const Item* item_;
    V* value_;
    detail::MailboxShared<V>* shared_;
    std::uint32_t slot_;
};

// Sole holder of a leased value until it is released or split. Releasing, splitting or moving from
// it nulls its pointers, so its destructor then does nothing; has_value() must be true before
// value() or the arrow is used.
template <class V>
class MailboxLease {
public:
    MailboxLease(MailboxLease&& o) noexcept
        : shared_(std::exchange(o.shared_, nullptr)),
          value_(std::exchange(o.value_, nullptr)),
          slot_(o.slot_),
          set_(o.set_),
          complete_(o.complete_) {}
    MailboxLease& operator=(MailboxLease&&) = delete;
    ~MailboxLease() { release(); }

    V& value() const noexcept { return *value_; }
    V* operator->() const noexcept { return value_; }
    bool has_value() const noexcept { return value_ != nullptr; }
    // False for a short lease: it holds the value but may not be split.
    bool complete() const noexcept { return complete_; }
    std::uint32_t slot_index() const noexcept { return slot_; }
    std::uint64_t slot_set() const noexcept { return set_; }

    // Gives the value back to the lease's first slot. Never frees.
    void release() noexcept {
        if (shared_ == nullptr) return;
        if (value_ != nullptr) shared_->give_back(slot_, set_, std::exchange(value_, nullptr));
        std::exchange(shared_, nullptr)->release_on_audio_side();
    }

    // Splits the lease into one share per item (at most 64), filled from the front.
    std::array<std::optional<MappedLease<V>>, kMappedLeaseCount> map_items() noexcept requires BatchValue<V> {
        check(value_ != nullptr, "active lease");
        std::array<std::optional<MappedLease<V>>, kMappedLeaseCount> shares{};
        V* value = std::exchange(value_, nullptr);
        const std::size_t k = std::min<std::size_t>(value->item_count(), kMappedLeaseCount);
        if (k == 0) {
            // With no items there would be no last share to return the value, so it goes back here
            // and all entries stay empty.
            shared_->give_back(slot_, set_, value);
            std::exchange(shared_, nullptr)->release_on_audio_side();
            return shares;
        }
        shared_->slots[slot_].holders.store(k, std::memory_order_relaxed);
        shared_->slots[slot_].returned_set.store(set_, std::memory_order_relaxed);
        for (std::size_t i = 0; i < k; ++i) {
            // Each share takes its reference before the lease drops its own below, so the record
            // cannot go away in between.
            shared_->retain();
            // The temporary is moved into the optional, which nulls its record pointer; its
            // destructor therefore does not count as a share going. The share keeps the item's
            // address, so item(i) must refer to something that lives as long as the value.
            shares[i].emplace(MappedLease<V>(&value->item(i), value, shared_, slot_));
        }
        std::exchange(shared_, nullptr)->release_on_audio_side();
        return shares;
    }

private:
    friend class MailboxConsumer<V>;
    MailboxLease(detail::MailboxShared<V>* shared, V* value, std::uint32_t slot, std::uint64_t set,
                 bool complete) noexcept
        : shared_(shared), value_(value), slot_(slot), set_(set), complete_(complete) {}
    detail::MailboxShared<V>* shared_;
    V* value_;
    std::uint32_t slot_;
    std::uint64_t set_;
    bool complete_;
};

template <class V>
class MailboxProducer {
public:
    struct Published {
        std::unique_ptr<V> displaced;  // a value that was never leased
        std::unique_ptr<V> refused;    // the value itself when the mailbox is closed
    };

    MailboxProducer(MailboxProducer&& o) noexcept : shared_(std::exchange(o.shared_, nullptr)) {}
    MailboxProducer& operator=(MailboxProducer&&) = delete;
    ~MailboxProducer() {
        if (shared_ != nullptr) std::exchange(shared_, nullptr)->release_on_control_side();
    }

    // Swaps the value in, so an unleased older one comes back as `displaced` rather than being
    // lost. Both members of the result own their value: a caller that ignores the result frees
    // them on its own thread.
    Published publish(std::unique_ptr<V> value) noexcept {
        collect_retired_records();
        if (shared_->closed.load(std::memory_order_acquire) != 0) return {nullptr, std::move(value)};
        return {std::unique_ptr<V>(shared_->latest.exchange(value.release(), std::memory_order_acq_rel)), nullptr};
    }

    // Takes every given-back value out of its slot, hands it to the disposer and
    // frees the slots its lease had claimed. Returns the count reclaimed.
    template <class Disposer>
    std::uint64_t reclaim(Disposer&& dispose) {
        std::uint64_t count = 0;
        for (std::uint32_t i = 0; i < shared_->slot_count; ++i) {
            // Taking the pointer by exchange leaves the slot empty, so a value is handed to the
            // disposer once. Acquire pairs with the release store of whoever gave it back, which
            // makes the relaxed load of the set below valid.
            V* value = shared_->slots[i].returned.exchange(nullptr, std::memory_order_acq_rel);
            if (value == nullptr) continue;
            std::uint64_t set = shared_->slots[i].returned_set.load(std::memory_order_relaxed);
            // Runs when the loop body ends, so the slots become free only after the disposer is
            // done, and also when it throws. `set &= set - 1` drops the lowest bit: 0b1101 frees
            // slot 0, then 2, then 3.
            struct Unclaim {
                detail::MailboxShared<V>* shared;
                std::uint64_t set;
                ~Unclaim() {
                    for (; set != 0; set &= set - 1) {
                        shared->slots[std::countr_zero(set)].claimed.store(0, std::memory_order_release);
                    }
                }
            } unclaim{shared_, set};
            ++count;
            dispose(std::unique_ptr<V>(value));
        }
        collect_retired_records();
        return count;
    }

    std::uint64_t reclaim() {
        return reclaim([](std::unique_ptr<V>) {});
    }

    // A value already published stays in `latest`, where leases no longer reach it; retract() can
    // still take it out.
    void close() noexcept { shared_->closed.store(1, std::memory_order_release); }
    bool closed() const noexcept { return shared_->closed.load(std::memory_order_acquire) != 0; }

    // Takes the published value back out of the latest slot while no lease has
    // taken it; null once the consumer leased it.
    std::unique_ptr<V> retract() noexcept {
        return std::unique_ptr<V>(shared_->latest.exchange(nullptr, std::memory_order_acq_rel));
    }

private:
    template <class U>
    friend std::pair<MailboxProducer<U>, MailboxConsumer<U>> mailbox_channel(std::uint32_t);
    explicit MailboxProducer(detail::MailboxShared<V>* shared) noexcept : shared_(shared) {}
    detail::MailboxShared<V>* shared_;
};

template <class V>
class MailboxConsumer {
public:
    MailboxConsumer(MailboxConsumer&& o) noexcept : shared_(std::exchange(o.shared_, nullptr)) {}
    MailboxConsumer& operator=(MailboxConsumer&&) = delete;
    ~MailboxConsumer() {
        if (shared_ != nullptr) std::exchange(shared_, nullptr)->release_on_audio_side();
    }

    // Refuses every later publish and lease; the producer sees it through closed().
    void close() noexcept { shared_->closed.store(1, std::memory_order_release); }

    // Claims a slot before touching `latest`, so a leased value is sure to have a place to go back
    // to. When all slots are claimed the value stays published for a later call.
    std::optional<MailboxLease<V>> lease_latest() noexcept {
        auto& sh = *shared_;
        if (sh.closed.load(std::memory_order_acquire) != 0) return std::nullopt;
        std::uint32_t first = sh.slot_count;
        for (std::uint32_t i = 0; i < sh.slot_count; ++i) {
            if (try_claim(i)) {
                first = i;
                break;
            }
        }
        if (first == sh.slot_count) return std::nullopt;
        V* value = sh.latest.exchange(nullptr, std::memory_order_acq_rel);
        if (value == nullptr) {
            // Nothing was published, so the claim is undone here; no lease exists that would bring
            // the slot back through reclaim.
            sh.slots[first].claimed.store(0, std::memory_order_release);
            return std::nullopt;
        }
        sh.retain();
        const std::uint64_t first_bit = std::uint64_t{1} << first;
        const std::uint64_t s = share_count(*value);
        // A count of 0 means the batch may not be split, so the lease is short; a count of 1 is
        // met by the slot already claimed.
        if (s <= 1) return MailboxLease<V>(shared_, value, first, first_bit, s == 1);
        // Five shares can never fit in four slots, so no further claims are tried.
        if (s > sh.slot_count) return MailboxLease<V>(shared_, value, first, first_bit, false);
        std::uint64_t set = first_bit;
        // Claims one slot per share. With four slots, slot 1 taken and s = 3, `first` is 0 and the
        // set grows from 0b0001 through 0b0101 to 0b1101, which is complete.
        for (std::uint32_t i = 0; i < sh.slot_count && static_cast<std::uint64_t>(std::popcount(set)) < s; ++i) {
            if (i != first && try_claim(i)) set |= std::uint64_t{1} << i;
        }
        if (static_cast<std::uint64_t>(std::popcount(set)) == s) {
            return MailboxLease<V>(shared_, value, first, set, true);
        }
        // Too few slots were free, so all but the first are let go at once. With slots 1 and 3
        // taken and s = 3, the set stops at 0b0101, slot 2 is freed and the short lease keeps
        // 0b0001.
        for (std::uint64_t extra = set & ~first_bit; extra != 0; extra &= extra - 1) {
            sh.slots[std::countr_zero(extra)].claimed.store(0, std::memory_order_release);
        }
        return MailboxLease<V>(shared_, value, first, first_bit, false);
    }

private:
    template <class U>
    friend std::pair<MailboxProducer<U>, MailboxConsumer<U>> mailbox_channel(std::uint32_t);
    explicit MailboxConsumer(detail::MailboxShared<V>* shared) noexcept : shared_(shared) {}

    // Acquire on success pairs with the release store that cleared the claim, so the slot's
    // earlier use is over before it is used again.
    bool try_claim(std::uint32_t i) noexcept {
        std::uint8_t expected = 0;
        return shared_->slots[i].claimed.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
    }

    // Slots a complete lease needs. A batch with a whole part but no items still counts as 1,
    // since its value needs a slot to return to; a value that is no batch counts as 1 as well.
    static std::uint64_t share_count(const V& value) noexcept {
        if constexpr (BatchValue<V>) {
            return value.has_whole_part() ? std::max<std::uint64_t>(value.item_count(), 1) : 0;
        } else {
            return 1;
        }
    }

    detail::MailboxShared<V>* shared_;
};

// Creates a mailbox with `slots` lease slots (1..=64).
template <class V>
std::pair<MailboxProducer<V>, MailboxConsumer<V>> mailbox_channel(std::uint32_t slots) {
    check(slots >= 1 && slots <= kMailboxMaxSlots, "mailbox slot count must lie in 1..=64");
    collect_retired_records();
    auto* shared = new detail::MailboxShared<V>(slots);
    // Each end drops the record in its own destructor, so the second end needs a reference of its
    // own.
    shared->retain();
    return {MailboxProducer<V>(shared), MailboxConsumer<V>(shared)};
}

}  // namespace orrin::sync
