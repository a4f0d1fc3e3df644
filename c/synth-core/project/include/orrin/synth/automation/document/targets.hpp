// Automation targets resolved against a performance project: which
// instrument a track plays in each of its generations, the shared control
// descriptor that bounds a target's values, and the checks of a lane against
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/automation/document/checks.hpp"
#include "orrin/synth/automation/document/lane.hpp"
#include "orrin/synth/project/document/project.hpp"

namespace orrin::synth {

// One instrument a track played: the scene's, or one a replacement entry
// installed.
struct TrackGeneration {
    bool has_end = false;
    std::uint64_t end_frame = 0;  // the entry that ended it, when has_end
    bool from_replacement = false;
    std::uint64_t entry = 0;        // the replacement entry, when from_replacement
    std::uint64_t start_frame = 0;  // 0 for the scene's generation
    std::uint64_t position = 0;     // index in the scene, or in the replacement's track list
};

// Built once per check or bake; holds a copy of the project that shares its
// take and binding.
class AutomationTargetIndex {
public:
    explicit AutomationTargetIndex(const PerformanceProject& project);

    const PerformanceProject& project() const noexcept { return project_; }
    std::size_t track_count() const noexcept { return generations_.size(); }
    // Empty for a track at or past the count.
    std::span<const TrackGeneration> generations(std::size_t track) const noexcept;
    std::uint64_t end_frame() const noexcept { return end_frame_; }
    std::uint32_t rate() const noexcept { return rate_; }

    // The instrument the track plays in that generation, or TargetUnavailable.
    Result<const InstrumentSpec*, AutomationError> timeline_slot(std::uint8_t track, std::uint64_t generation) const;

private:
    PerformanceProject project_;
    std::vector<std::vector<TrackGeneration>> generations_;
    std::uint64_t end_frame_ = 0;
    std::uint32_t rate_ = 0;
};

// The descriptor bounding the target's values; TargetUnavailable when the
// slot is not modular or lacks the node, parameter or macro, and for "Play
// mode".
Result<ControlDescriptor, AutomationError> resolve_target(const AutomationTargetIndex& index,
                                                          const AutomationTarget& target);
Result<MapPrecision, AutomationError> target_precision(const AutomationTargetIndex& index,
                                                       const AutomationTarget& target);
// A macro's name, else the descriptor's label ("Macro value" for a macro
// descriptor).
Result<std::string, AutomationError> target_display_label(const AutomationTargetIndex& index,
                                                          const AutomationTarget& target);

struct GenerationSpan {
    bool has_end = false;
    std::uint64_t end_frame = 0;
    std::uint64_t start_frame = 0;
    std::uint64_t project_end_frame = 0;
};
Result<GenerationSpan, AutomationError> generation_span(const AutomationTargetIndex& index,
                                                        const AutomationTarget& target);
// The replacement entry that opened the target's generation, or none for the
// scene's. The target's track and generation must exist.
std::optional<std::uint64_t> generation_origin(const AutomationTargetIndex& index, const AutomationTarget& target);

// A recorded value as the control in the slot stores it: resolved by its
// descriptor at the rate, clamped for a macro, admitted by the law for a
// global control; none when the slot lacks the control or the precision is
// wrong (binary32 values are widened for binary64 patches).
std::optional<MappingValue> parameter_catalog_entry(const InstrumentSpec& slot, const AutomationTarget& control,
                                                    MappingValue value, float sample_rate);
// The control's value before any update; none when the slot lacks it.
std::optional<MappingValue> initial_control_value(const InstrumentSpec& slot, const AutomationTarget& control,
                                                  float sample_rate);
// The value the target holds when its generation starts.
Result<MappingValue, AutomationError> value_at_generation_start(const AutomationTargetIndex& index,
                                                                const AutomationTarget& target);

// Track and generation exist, the points lie inside the generation and the
// take, the target resolves and every point fits its descriptor.
Status<AutomationError> check_lane(const AutomationTargetIndex& index, const AutomationLane& lane);

}  // namespace orrin::synth
