// One block's host input as the runtime reads it: note events and automation
// points fetched one at a time through a reader that the plug-in's block
// input implements over the host's lists (so nothing here knows the host's
// types), the failures of reading and checking them as fixed texts, and the
// check that runs before anything of a block is applied. Everything here runs
// on the audio thread: no allocation, no lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "orrin/base/error.hpp"

namespace orrin::synth_host {

enum class HostInputError : std::uint8_t {
    // Reading the host's lists.
    NegativeQueueCount,
    EventIndexOverflow,
    MissingEventList,
    NoteEventReadFailed,
    InvalidNoteAddress,
    InvalidPressureAddress,
    InvalidExpressionValue,
    QueueIndexOutside,
    MissingParameterChanges,
    NullParameterQueue,
    NegativePointCount,
    PointIndexOverflow,
    PointReadFailed,
    // Checking the block.
    TooManyQueues,
    InvalidControlSlot,
    DuplicateControlSlot,
    InvalidAutomationPoint,
    InvalidEventOffset,
    InvalidNoteEvent,
    // Rehearsing and applying notes.
    TooManyHeldNotes,
    NoteIdentityExhausted,
    DuplicateHeldNoteId,
};
std::string_view message(HostInputError error) noexcept;

enum class HostEventKind : std::uint8_t {
    NoteOn = 0,
    NoteOff = 1,
    PolyPressure = 2,
    NoteExpression = 3,
    PassedOver = 4
};

// The plug-in's note expression indexes, in the order notes carry them.
enum class ExpressionIndex : std::uint8_t { Tuning = 0, Pressure = 1, Modulation = 2, Timbre = 3 };

// One host event. Fields the kind does not name are left at their defaults.
struct HostNoteEvent {
    std::int64_t offset = 0;
    HostEventKind kind = HostEventKind::PassedOver;
    std::uint8_t channel = 0;
    std::uint8_t key = 0;
    std::int32_t note_id = -1;
    // Note on: tuning in cents; poly pressure: the pressure.
    float first = 0.0f;
    // Note expression: which one.
    ExpressionIndex expression = ExpressionIndex::Tuning;
    // Note on: velocity 0..=1; note expression: the converted value.
    float second = 0.0f;
    friend constexpr bool operator==(const HostNoteEvent&, const HostNoteEvent&) = default;
};

struct AutomationPoint {
    std::int64_t offset = 0;
    double value = 0.0;  // normalized, as the host gave it (unchecked)
    friend constexpr bool operator==(const AutomationPoint&, const AutomationPoint&) = default;
};

// The block's host input. Each call fetches from the host again; errors are
// the reading texts above.
class HostEventReader {
public:
    virtual std::uint64_t event_count() const noexcept = 0;
    virtual Result<HostNoteEvent, HostInputError> read_event(std::uint64_t index) const noexcept = 0;
    virtual std::uint64_t queue_count() const noexcept = 0;
    virtual Result<std::uint32_t, HostInputError> queue_parameter_id(std::uint64_t queue) const noexcept = 0;
    virtual Result<std::uint64_t, HostInputError> queue_point_count(std::uint64_t queue) const noexcept = 0;
    virtual Result<AutomationPoint, HostInputError> read_point(std::uint64_t queue,
                                                               std::uint64_t point) const noexcept = 0;

protected:
    ~HostEventReader() = default;
};

// Queues first (count, slots, points), then note events; the first failure
// wins. Reading errors pass through unchanged.
Status<HostInputError> check_host_input(const HostEventReader& input, std::uint64_t frames) noexcept;

}  // namespace orrin::synth_host
