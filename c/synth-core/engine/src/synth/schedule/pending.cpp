/*
 * Keeps received slots in a binary heap over an array allocated once, with the slot that before()
 * ranks first at position 0. Any member can be taken out, which cancellation relies on, and both
 * sift directions restore the order afterwards.
 */
#include "orrin/synth/schedule/pending.hpp"

#include <utility>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

PendingHeap::PendingHeap(std::uint64_t capacity)
    : slots_(std::make_unique<ScheduleSlot[]>(capacity)), capacity_(capacity) {}

const ScheduleSlot& PendingHeap::at(std::uint64_t position) const noexcept {
    check(position < length_, "known heap member");
    return slots_[position];
}

void PendingHeap::push(const ScheduleSlot& slot) noexcept {
    check(length_ < capacity_, "pending heap holds at most the in-flight commands");
    slots_[length_] = slot;
    sift_up(length_++);
}

ScheduleSlot PendingHeap::remove(std::uint64_t position) noexcept {
    check(position < length_, "known heap member");
    ScheduleSlot removed = slots_[position];
    --length_;
    // The last slot fills the hole. It may come from another subtree and so rank before its new
    // parent, which is why it can have to move up as well as down.
    if (position != length_) {
        slots_[position] = slots_[length_];
        if (position > 0 && before(slots_[position], slots_[(position - 1) / 2])) {
            sift_up(position);
        } else {
            sift_down(position);
        }
    }
    slots_[length_] = ScheduleSlot{};
    return removed;
}

void PendingHeap::sift_up(std::uint64_t position) noexcept {
    while (position > 0) {
        const std::uint64_t parent = (position - 1) / 2;
        if (!before(slots_[position], slots_[parent])) break;
        std::swap(slots_[position], slots_[parent]);
        position = parent;
    }
}

void PendingHeap::sift_down(std::uint64_t position) noexcept {
    for (;;) {
        const std::uint64_t left = 2 * position + 1;
        if (left >= length_) break;
        std::uint64_t child = left;
        // The better of the two children must rise, or it would end up below its sibling.
        if (left + 1 < length_ && before(slots_[left + 1], slots_[left])) child = left + 1;
        if (!before(slots_[child], slots_[position])) break;
        std::swap(slots_[position], slots_[child]);
        position = child;
    }
}

}  // namespace orrin::synth
