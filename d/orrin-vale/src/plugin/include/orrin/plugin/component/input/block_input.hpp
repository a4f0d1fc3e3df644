// One block's host input as `process` receives it: the host's event list and
// parameter changes with their counts, and the transport of the process
// context. Nothing is copied: each read fetches one event or one automation
// point from the host, checks it against the interface's contract and turns it
// into the runtime's record, so the runtime reads the block through its own
// reader interface and never sees a host type. Audio thread only, inside one
// call of `process`: no allocation, no lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/plugin/interface/vst3.hpp"
#include "orrin/synth_host/automation/events.hpp"

namespace orrin::plugin {

using synth_host::AutomationPoint;
using synth_host::ExpressionIndex;
using synth_host::HostInputError;
using synth_host::HostNoteEvent;

// The host's lists of one process call with the counts they reported (known
// non-negative).
struct ProcessBlockView {
    vst::IEventList* events = nullptr;
    std::uint64_t event_count = 0;
    vst::IParameterChanges* changes = nullptr;
    std::uint64_t queue_count = 0;
};

// True at the first event on bus 0 that is a legacy controller output of
// controller 120 (all sound off) or 123 (all notes off); unreadable events
// are skipped.
bool block_has_all_off_controller(const ProcessBlockView& block) noexcept;
// The host's queue `queue`: the index checked before the changes object.
Result<vst::IParamValueQueue*, HostInputError> sdk_parameter_queue(const ProcessBlockView& block,
                                                                   std::uint64_t queue) noexcept;

// A supported note expression type; the edit controller answers its
// note expression infos from the same table.
struct NoteExpressionType {
    vst::NoteExpressionTypeID type_id;
    std::string_view title;
    std::string_view units;
    double default_value;
    std::int32_t flags;
    ExpressionIndex index;
};
inline constexpr std::array<NoteExpressionType, 4> kNoteExpressionTypes = {{
    {vst::kTuningTypeID, "Tuning", "semitones", 0.5, 1, ExpressionIndex::Tuning},
    {vst::kBrightnessTypeID, "Timbre", "normalized", 0.0, 4, ExpressionIndex::Timbre},
    {100000, "Pressure", "normalized", 0.0, 4, ExpressionIndex::Pressure},
    {100001, "Modulation", "normalized", 0.0, 4, ExpressionIndex::Modulation},
}};

struct ConvertedExpression {
    ExpressionIndex index;
    float value;
    friend constexpr bool operator==(const ConvertedExpression&, const ConvertedExpression&) = default;
};
// None for a type outside the table (passed over, value unchecked). Tuning
// spans -120..=+120 semitones over 0..=1; the others keep v.
Result<std::optional<ConvertedExpression>, HostInputError> convert_note_expression(vst::NoteExpressionTypeID type_id,
                                                                                   double value) noexcept;

class HostBlockInput final : public synth_host::HostEventReader {
public:
    // 0: a context without valid project time; 1: valid; 2: no context.
    static constexpr std::uint64_t kNoContext = 2;

    // Fails with "negative SDK queue count" when either list reports a
    // negative count. The context's values are copied even when their valid
    // bit is clear.
    static Result<HostBlockInput, HostInputError> create(vst::IParameterChanges* changes, vst::IEventList* events,
                                                         const vst::ProcessContext* context) noexcept;

    std::uint64_t musical_position_state() const noexcept { return musical_position_state_; }
    double project_time() const noexcept { return project_time_; }
    std::uint64_t tempo_valid() const noexcept { return tempo_valid_; }
    double tempo() const noexcept { return tempo_; }
    std::uint8_t playing() const noexcept { return playing_; }
    const ProcessBlockView& block() const noexcept { return block_; }

    Result<HostNoteEvent, HostInputError> read_sdk_event(std::uint64_t index) const noexcept;
    Result<vst::IParamValueQueue*, HostInputError> sdk_parameter_queue(std::uint64_t queue) const noexcept {
        return plugin::sdk_parameter_queue(block_, queue);
    }
    Result<std::uint32_t, HostInputError> read_queue_parameter_id(std::uint64_t queue) const noexcept;
    Result<std::uint64_t, HostInputError> read_queue_point_count(std::uint64_t queue) const noexcept;
    Result<AutomationPoint, HostInputError> read_automation_point(std::uint64_t queue,
                                                                  std::uint64_t point) const noexcept;
    bool holds_all_notes_off() const noexcept { return block_has_all_off_controller(block_); }

    // The runtime's reader.
    std::uint64_t event_count() const noexcept override { return block_.event_count; }
    Result<HostNoteEvent, HostInputError> read_event(std::uint64_t index) const noexcept override {
        return read_sdk_event(index);
    }
    std::uint64_t queue_count() const noexcept override { return block_.queue_count; }
    Result<std::uint32_t, HostInputError> queue_parameter_id(std::uint64_t queue) const noexcept override {
        return read_queue_parameter_id(queue);
    }
    Result<std::uint64_t, HostInputError> queue_point_count(std::uint64_t queue) const noexcept override {
        return read_queue_point_count(queue);
    }
    Result<AutomationPoint, HostInputError> read_point(std::uint64_t queue,
                                                       std::uint64_t point) const noexcept override {
        return read_automation_point(queue, point);
    }

private:
    HostBlockInput() = default;

    ProcessBlockView block_;
    std::uint64_t musical_position_state_ = kNoContext;
    double project_time_ = 0.0;
    std::uint64_t tempo_valid_ = 0;
    double tempo_ = 0.0;
    std::uint8_t playing_ = 0;
};

}  // namespace orrin::plugin
