// Reference-counted record shared by the ends of an owned channel.
//
// The audio-side ends (receivers, leases) never free memory. When one of them
// drops the last reference, the record is parked on a process-wide lock-free
// list instead of being destroyed there; control-side operations of any channel
// (publish, reclaim, drain, dropping a producer end) destroy what is parked.
#pragma once

#include <atomic>
#include <cstdint>

namespace orrin::sync {

class SharedRecord {
public:
    SharedRecord() = default;
    SharedRecord(const SharedRecord&) = delete;
    SharedRecord& operator=(const SharedRecord&) = delete;

    void retain() noexcept;
    // Control side: destroys the record when this was the last reference.
    void release_on_control_side() noexcept;
    // Audio side: parks the record for a control thread when this was the last reference.
    void release_on_audio_side() noexcept;

protected:
    virtual ~SharedRecord() = default;

private:
    friend std::uint64_t collect_retired_records() noexcept;
    std::atomic<std::uint64_t> references_{1};
    SharedRecord* next_retired_ = nullptr;
};

// Destroys every record parked by an audio-side end; returns how many. Control threads only.
std::uint64_t collect_retired_records() noexcept;

}  // namespace orrin::sync
