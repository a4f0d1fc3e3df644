// The consumer's min-heap of received schedule slots, by (frame, order). A
// batch's slots share a frame and have consecutive orders, so they sit next
// to each other in this order and leave the heap together. Storage is sized
// once; nothing here allocates after construction.
#pragma once

#include <cstdint>
#include <memory>

#include "orrin/synth/schedule/channel.hpp"

namespace orrin::synth {

class PendingHeap {
public:
    explicit PendingHeap(std::uint64_t capacity);

    std::uint64_t capacity() const noexcept { return capacity_; }
    std::uint64_t size() const noexcept { return length_; }
    bool empty() const noexcept { return length_ == 0; }
    const ScheduleSlot& at(std::uint64_t position) const noexcept;
    const ScheduleSlot& root() const noexcept { return at(0); }

    // Stops the process when the heap is full: it holds at most the
    // channel's in-flight commands.
    void push(const ScheduleSlot& slot) noexcept;
    // The last member takes the removed one's place and sifts either way.
    ScheduleSlot remove(std::uint64_t position) noexcept;
    void clear() noexcept { length_ = 0; }

    // Alternates the heap sweep between a cursor member and the root.
    std::uint8_t toggle = 1;

private:
    static bool before(const ScheduleSlot& a, const ScheduleSlot& b) noexcept {
        return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
    }
    void sift_up(std::uint64_t position) noexcept;
    void sift_down(std::uint64_t position) noexcept;

    std::unique_ptr<ScheduleSlot[]> slots_;
    std::uint64_t capacity_;
    std::uint64_t length_ = 0;
};

}  // namespace orrin::synth
