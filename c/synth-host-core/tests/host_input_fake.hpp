// A scripted block of host input: events and parameter queues held in
// vectors, read one at a time as the plug-in's block input reads the host's
// lists. Reading allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/synth_host/automation/events.hpp"

namespace orrin::synth_host {

// The reader hands out `points` in the order they are stored here. Nothing sorts or checks them,
// so a test that needs ordered points must write them in order.
struct ScriptedQueue {
    std::uint32_t id = 0;
    std::vector<AutomationPoint> points;
};

// A default-built object is a silent block: zero events and zero queues. Tests fill the public
// vectors before handing the object over, and the const reads leave the script unchanged, so it
// can be read again.
class ScriptedHostInput final : public HostEventReader {
public:
    std::vector<HostNoteEvent> events;
    std::vector<ScriptedQueue> queues;

    std::uint64_t event_count() const noexcept override { return events.size(); }
    Result<HostNoteEvent, HostInputError> read_event(std::uint64_t index) const noexcept override {
        // The count itself is already out of range: with two events, index 2 is refused and index
        // 1 is the last one read.
        if (index >= events.size()) return fail(HostInputError::EventIndexOverflow);
        return events[index];
    }
    std::uint64_t queue_count() const noexcept override { return queues.size(); }
    Result<std::uint32_t, HostInputError> queue_parameter_id(std::uint64_t queue) const noexcept override {
        if (queue >= queues.size()) return fail(HostInputError::QueueIndexOutside);
        return queues[queue].id;
    }
    Result<std::uint64_t, HostInputError> queue_point_count(std::uint64_t queue) const noexcept override {
        if (queue >= queues.size()) return fail(HostInputError::QueueIndexOutside);
        return queues[queue].points.size();
    }
    Result<AutomationPoint, HostInputError> read_point(std::uint64_t queue,
                                                       std::uint64_t point) const noexcept override {
        // The queue is checked before the point because the next check indexes `queues`. The two
        // failures carry different errors, so a caller can tell a bad queue from a bad point.
        if (queue >= queues.size()) return fail(HostInputError::QueueIndexOutside);
        if (point >= queues[queue].points.size()) return fail(HostInputError::PointReadFailed);
        return queues[queue].points[point];
    }
};

// The velocity travels in `second`, and fields not set here keep the defaults of `HostNoteEvent`.
inline HostNoteEvent note_on(std::int32_t id, std::uint8_t channel, std::uint8_t key, float velocity = 0.8f,
                             std::int64_t offset = 0) {
    HostNoteEvent e;
    e.kind = HostEventKind::NoteOn;
    e.offset = offset;
    e.channel = channel;
    e.key = key;
    e.note_id = id;
    e.second = velocity;
    return e;
}

// Takes no velocity, so `second` keeps its default.
inline HostNoteEvent note_off(std::int32_t id, std::uint8_t channel, std::uint8_t key, std::int64_t offset = 0) {
    HostNoteEvent e;
    e.kind = HostEventKind::NoteOff;
    e.offset = offset;
    e.channel = channel;
    e.key = key;
    e.note_id = id;
    return e;
}

}  // namespace orrin::synth_host
