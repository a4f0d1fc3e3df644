/*
 * Turns the host's VST3 event list and parameter changes for a block into typed values or a
 * HostInputError. HostBlockInput::create stores the two raw pointers with their counts and the
 * transport fields, and the read functions then go back to the host's objects through their
 * vtables, one item at a time. Events and points are not copied up front, so those pointers have
 * to stay valid for as long as reads go on. Indexes are 64-bit and are bounded before they are
 * narrowed to the SDK's 32-bit ones.
 */
#include "orrin/plugin/component/input/block_input.hpp"

#include <cstring>

namespace orrin::plugin {

using synth_host::HostEventKind;

// Matches MIDI controllers 120 (All Sound Off) and 123 (All Notes Off) on bus 0 only, and stops at
// the first hit. A null list or a zero count gives false.
bool block_has_all_off_controller(const ProcessBlockView& block) noexcept {
    if (block.events == nullptr || block.event_count == 0) return false;
    for (std::uint64_t i = 0; i < block.event_count; ++i) {
        vst::Event event;
        // Zeroed first, so that a field the host leaves unset reads as zero and not as an
        // indeterminate value.
        std::memset(&event, 0, sizeof event);
        // An event that cannot be read is skipped here, while read_sdk_event reports the same case
        // as an error.
        if (block.events->vtbl->getEvent(block.events, static_cast<vst::int32>(i), &event) != vst::kResultOk) continue;
        if (event.busIndex != 0 || event.type != vst::kLegacyMIDICCOutEvent) continue;
        // midiCCOut shares storage with the other event kinds, so it is read only once the type
        // has been checked.
        const vst::uint8 controller = event.midiCCOut.controlNumber;
        if (controller == 120 || controller == 123) return true;
    }
    return false;
}

// The index is tested first: with no changes object and a count of zero the caller gets
// QueueIndexOutside, and MissingParameterChanges needs a view that claims queues without an
// object. The pointer handed back is borrowed from the host; no reference is taken.
Result<vst::IParamValueQueue*, HostInputError> sdk_parameter_queue(const ProcessBlockView& block,
                                                                   std::uint64_t queue) noexcept {
    if (queue >= block.queue_count) return fail(HostInputError::QueueIndexOutside);
    if (block.changes == nullptr) return fail(HostInputError::MissingParameterChanges);
    vst::IParamValueQueue* data = block.changes->vtbl->getParameterData(block.changes, static_cast<vst::int32>(queue));
    if (data == nullptr) return fail(HostInputError::NullParameterQueue);
    return data;
}

// Has three outcomes: a converted value, an error for a known type with a bad value, and an empty
// optional for a type that is not in the table. The range test sits behind the type match, so an
// unknown type carrying NaN is still passed over and is no error.
Result<std::optional<ConvertedExpression>, HostInputError> convert_note_expression(vst::NoteExpressionTypeID type_id,
                                                                                   double value) noexcept {
    for (const NoteExpressionType& type : kNoteExpressionTypes) {
        if (type.type_id != type_id) continue;
        // -0.0 passes; NaN and everything below zero or above one do not.
        if (!(value >= 0.0 && value <= 1.0)) return fail(HostInputError::InvalidExpressionValue);
        // Tuning is centred on 0.5 and spans -120 to 120: 0.5 gives 0, 0.55 gives 12 and 1.0 gives
        // 120. The other expressions keep their 0 to 1 value.
        const double converted = type.index == ExpressionIndex::Tuning ? (value - 0.5) * 240.0 : value;
        return ConvertedExpression{type.index, static_cast<float>(converted)};
    }
    return std::optional<ConvertedExpression>();
}

Result<HostBlockInput, HostInputError> HostBlockInput::create(vst::IParameterChanges* changes, vst::IEventList* events,
                                                              const vst::ProcessContext* context) noexcept {
    const vst::int32 queues = changes != nullptr ? changes->vtbl->getParameterCount(changes) : 0;
    const vst::int32 count = events != nullptr ? events->vtbl->getEventCount(events) : 0;
    // Has to come before the casts below, where -1 would become a huge unsigned count. A negative
    // event count is reported with the same error as a negative queue count.
    if (queues < 0 || count < 0) return fail(HostInputError::NegativeQueueCount);
    HostBlockInput input;
    input.block_ = {events, static_cast<std::uint64_t>(count), changes, static_cast<std::uint64_t>(queues)};
    // Without a context these fields keep their defaults. Position and tempo are copied even when
    // their valid bit is clear, so a reader must look at the flag before the number.
    if (context != nullptr) {
        input.musical_position_state_ = (context->state & vst::kProjectTimeMusicValid) != 0 ? 1 : 0;
        input.project_time_ = context->projectTimeMusic;
        input.tempo_valid_ = (context->state & vst::kTempoValid) != 0 ? 1 : 0;
        input.tempo_ = context->tempo;
        input.playing_ = (context->state & vst::kPlaying) != 0 ? 1 : 0;
    }
    return input;
}

// An event kind that is passed over still succeeds: the result carries its offset, and the other
// fields stay at their defaults.
Result<HostNoteEvent, HostInputError> HostBlockInput::read_sdk_event(std::uint64_t index) const noexcept {
    if (index >= block_.event_count) return fail(HostInputError::EventIndexOverflow);
    if (block_.events == nullptr) return fail(HostInputError::MissingEventList);
    vst::Event event;
    std::memset(&event, 0, sizeof event);
    const vst::tresult result = block_.events->vtbl->getEvent(block_.events, static_cast<vst::int32>(index), &event);
    if (result != vst::kResultOk || event.sampleOffset < 0 || event.busIndex != 0) {
        return fail(HostInputError::NoteEventReadFailed);
    }
    HostNoteEvent out;
    out.offset = event.sampleOffset;
    // Tests the range on the 16-bit values before narrowing, since a pitch of 256 would otherwise
    // wrap to key 0. Channel and key are written together or not at all.
    auto address = [&out](vst::int16 channel, vst::int16 pitch) {
        if (channel < 0 || channel >= 16 || pitch < 0 || pitch >= 128) return false;
        out.channel = static_cast<std::uint8_t>(channel);
        out.key = static_cast<std::uint8_t>(pitch);
        return true;
    };
    switch (event.type) {
        case vst::kNoteOnEvent:
            if (!address(event.noteOn.channel, event.noteOn.pitch)) return fail(HostInputError::InvalidNoteAddress);
            out.kind = HostEventKind::NoteOn;
            out.note_id = event.noteOn.noteId;
            // The meaning of first and second depends on the kind: a note-on has tuning and
            // velocity here, poly pressure puts its pressure in first, and an expression puts its
            // converted value in second.
            out.first = event.noteOn.tuning;
            out.second = event.noteOn.velocity;
            break;
        case vst::kNoteOffEvent:
            if (!address(event.noteOff.channel, event.noteOff.pitch)) return fail(HostInputError::InvalidNoteAddress);
            out.kind = HostEventKind::NoteOff;
            out.note_id = event.noteOff.noteId;
            break;
        case vst::kPolyPressureEvent:
            if (!address(event.polyPressure.channel, event.polyPressure.pitch)) {
                return fail(HostInputError::InvalidPressureAddress);
            }
            out.kind = HostEventKind::PolyPressure;
            out.note_id = event.polyPressure.noteId;
            out.first = event.polyPressure.pressure;
            break;
        case vst::kNoteExpressionValueEvent: {
            const vst::NoteExpressionValueEvent& e = event.noteExpressionValue;
            ORRIN_ASSIGN_OR_RETURN(const std::optional<ConvertedExpression> converted,
                                   convert_note_expression(e.typeId, e.value));
            if (!converted) break;  // passed over
            out.kind = HostEventKind::NoteExpression;
            out.note_id = e.noteId;
            out.expression = converted->index;
            out.second = converted->value;
            break;
        }
        default: break;  // data, text, chord, scale and legacy controller events pass over
    }
    return out;
}

Result<std::uint32_t, HostInputError> HostBlockInput::read_queue_parameter_id(std::uint64_t queue) const noexcept {
    ORRIN_ASSIGN_OR_RETURN(vst::IParamValueQueue* const data, sdk_parameter_queue(queue));
    return data->vtbl->getParameterId(data);
}

Result<std::uint64_t, HostInputError> HostBlockInput::read_queue_point_count(std::uint64_t queue) const noexcept {
    ORRIN_ASSIGN_OR_RETURN(vst::IParamValueQueue* const data, sdk_parameter_queue(queue));
    const vst::int32 count = data->vtbl->getPointCount(data);
    if (count < 0) return fail(HostInputError::NegativePointCount);
    return static_cast<std::uint64_t>(count);
}

Result<AutomationPoint, HostInputError> HostBlockInput::read_automation_point(std::uint64_t queue,
                                                                              std::uint64_t point) const noexcept {
    // 2147483647 is the highest index that fits the SDK's signed 32-bit argument. The point is not
    // compared with the queue's point count; the host's getPoint result decides whether it exists.
    if (point >= (std::uint64_t{1} << 31)) return fail(HostInputError::PointIndexOverflow);
    ORRIN_ASSIGN_OR_RETURN(vst::IParamValueQueue* const data, sdk_parameter_queue(queue));
    vst::int32 offset = 0;
    vst::ParamValue value = 0.0;
    if (data->vtbl->getPoint(data, static_cast<vst::int32>(point), &offset, &value) != vst::kResultOk || offset < 0) {
        return fail(HostInputError::PointReadFailed);
    }
    return AutomationPoint{offset, value};
}

}  // namespace orrin::plugin
