/*
 * Checks one block of host input, parameter queues first and note events second, and stops at the
 * first problem. check_host_input pulls every item through the reader, whose own errors end the
 * check too, and stores nothing beyond the queues seen and the previous offset. Field ranges of a
 * single event are judged by event_fields_ok, while offsets, which depend on the block length and
 * on the neighbour before, are judged in the loops. message turns the resulting error into fixed
 * text.
 */
#include "orrin/synth_host/automation/events.hpp"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>

#include "orrin/synth_host/channel/identities/identities.hpp"

namespace orrin::synth_host {

std::string_view message(HostInputError error) noexcept {
    switch (error) {
        case HostInputError::NegativeQueueCount: return "negative SDK queue count";
        case HostInputError::EventIndexOverflow: return "SDK event index overflow";
        case HostInputError::MissingEventList: return "missing SDK event list";
        case HostInputError::NoteEventReadFailed: return "SDK note event read failed";
        case HostInputError::InvalidNoteAddress: return "invalid SDK note address";
        case HostInputError::InvalidPressureAddress: return "invalid SDK pressure address";
        case HostInputError::InvalidExpressionValue: return "invalid SDK note expression value";
        case HostInputError::QueueIndexOutside: return "queue index outside SDK block";
        case HostInputError::MissingParameterChanges: return "missing SDK parameter changes";
        case HostInputError::NullParameterQueue: return "null SDK parameter queue";
        case HostInputError::NegativePointCount: return "negative SDK point count";
        case HostInputError::PointIndexOverflow: return "SDK point index overflow";
        case HostInputError::PointReadFailed: return "SDK automation point read failed";
        case HostInputError::TooManyQueues: return "too many control queues";
        case HostInputError::InvalidControlSlot: return "invalid control slot";
        case HostInputError::DuplicateControlSlot: return "invalid or duplicate control slot";
        case HostInputError::InvalidAutomationPoint: return "invalid automation point";
        case HostInputError::InvalidEventOffset: return "invalid event offset";
        case HostInputError::InvalidNoteEvent: return "invalid note event";
        case HostInputError::TooManyHeldNotes: return "more than 1024 held host notes";
        case HostInputError::NoteIdentityExhausted: return "note identity exhausted";
        case HostInputError::DuplicateHeldNoteId: return "duplicate held note id";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so an added
    // enumerator without a case ends here with an empty text.
    return {};
}

namespace {

// Both bounds are inclusive; NaN and the infinities are refused.
bool within(float v, float low, float high) noexcept { return std::isfinite(v) && v >= low && v <= high; }

bool address_ok(const HostNoteEvent& e) noexcept { return e.channel <= 15 && e.key <= 127; }

// Judges only the fields that matter for the event's kind: a note-off's two values are not looked
// at, and a note expression's channel and key are not either, since that event is tied to its note
// by id.
bool event_fields_ok(const HostNoteEvent& e) noexcept {
    switch (e.kind) {
        case HostEventKind::NoteOn:
            return address_ok(e) && within(e.first, -1200.0f, 1200.0f) && within(e.second, 0.0f, 1.0f);
        case HostEventKind::NoteOff: return address_ok(e);
        case HostEventKind::PolyPressure: return address_ok(e) && within(e.first, 0.0f, 1.0f);
        case HostEventKind::NoteExpression:
            // An id of -1 cannot select a note for the expression, so the event is refused before
            // its value is considered.
            if (e.note_id == -1) return false;
            switch (e.expression) {
                case ExpressionIndex::Tuning: return within(e.second, -120.0f, 120.0f);
                case ExpressionIndex::Pressure:
                case ExpressionIndex::Modulation:
                case ExpressionIndex::Timbre: return within(e.second, 0.0f, 1.0f);
            }
            // An expression index outside the four known ones is refused, whatever its value.
            return false;
        // Passes whatever its fields hold, though its offset has already been held to the block
        // and the event order.
        case HostEventKind::PassedOver: return true;
    }
    return false;
}

}  // namespace

Status<HostInputError> check_host_input(const HostEventReader& input, std::uint64_t frames) noexcept {
    const std::uint64_t queues = input.queue_count();
    // Each queue must name a different parameter, so more queues than parameters could not pass;
    // refusing here also bounds the loop below.
    if (queues > kHostParameterCount) return fail(HostInputError::TooManyQueues);
    // Signed block length: offsets are compared as the host's signed values.
    const auto length =
        static_cast<std::int64_t>(std::min<std::uint64_t>(frames, std::numeric_limits<std::int64_t>::max()));
    // Indexed by the result of host_parameter_index, not by the raw id, so two ids that map to one
    // index count as duplicates.
    std::bitset<kHostParameterCount> seen;
    for (std::uint64_t q = 0; q < queues; ++q) {
        ORRIN_ASSIGN_OR_RETURN(const std::uint32_t id, input.queue_parameter_id(q));
        const std::optional<std::uint32_t> index = host_parameter_index(id);
        if (!index) return fail(HostInputError::InvalidControlSlot);
        if (seen.test(*index)) return fail(HostInputError::DuplicateControlSlot);
        seen.set(*index);
        ORRIN_ASSIGN_OR_RETURN(const std::uint64_t points, input.queue_point_count(q));
        // Restarts for each queue, as points are ordered only within their own queue. Starting at
        // 0 also makes the order test refuse negative offsets.
        std::int64_t previous = 0;
        for (std::uint64_t p = 0; p < points; ++p) {
            ORRIN_ASSIGN_OR_RETURN(const AutomationPoint point, input.read_point(q, p));
            const bool value_ok = std::isfinite(point.value) && point.value >= 0.0 && point.value <= 1.0;
            // Equal offsets are allowed, and so is an offset equal to the block length: with 64
            // frames, points at 0, 64, 64 pass, while 65, or 10 after 20, is refused.
            if (point.offset > length || point.offset < previous || !value_ok) {
                return fail(HostInputError::InvalidAutomationPoint);
            }
            previous = point.offset;
        }
    }
    const std::uint64_t events = input.event_count();
    // One running offset for the whole event list, whatever the kinds or channels; it is
    // independent of the parameter queues checked above.
    std::int64_t previous = 0;
    for (std::uint64_t i = 0; i < events; ++i) {
        ORRIN_ASSIGN_OR_RETURN(const HostNoteEvent event, input.read_event(i));
        // Tested before the fields, so an event wrong in both ways is reported as a bad offset.
        if (event.offset > length || event.offset < previous) return fail(HostInputError::InvalidEventOffset);
        previous = event.offset;
        if (!event_fields_ok(event)) return fail(HostInputError::InvalidNoteEvent);
    }
    return {};
}

}  // namespace orrin::synth_host
