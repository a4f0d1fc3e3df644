// The checks a set of lanes passes before it is baked, as far as they need no
// project: the structure of every lane and of the whole set, the global-control
// lanes against their laws, a lane's values against the shared control
// descriptor of its target, overlapping lanes on one control, the order in
// which lanes bake and the document version that holds them.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/automation/document/lane.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {

// The range a target's values must keep.
class ControlDescriptor {
public:
    enum class Kind : std::uint8_t { Macro, Parameter, Global };

    static ControlDescriptor macro(double current) noexcept { return {Kind::Macro, nullptr, nullptr, current}; }
    // The descriptor must outlive this value (catalog rows are static).
    static ControlDescriptor parameter(const ParameterDescriptor& d) noexcept {
        return {Kind::Parameter, &d, nullptr, 0};
    }
    static ControlDescriptor global(const ControlLaw& law) noexcept { return {Kind::Global, nullptr, &law, 0}; }
    static ControlDescriptor parameter(const ParameterDescriptor&&) = delete;
    static ControlDescriptor global(const ControlLaw&&) = delete;

    Kind kind() const noexcept { return kind_; }
    double minimum() const noexcept;
    // Hz parameters are capped at 0.45 x the clamped rate (in binary32).
    double maximum_at_rate(float sample_rate) const noexcept;
    bool whole_values_only() const noexcept;
    double macro_value() const noexcept { return macro_value_; }
    // "Macro value", the parameter's label or the global control's.
    std::string_view label() const noexcept;

    // The unit shown beside the value: a parameter's unit, a global control's
    // own unit text, else "linear".
    friend std::string_view control_unit_label(const ControlDescriptor& control) noexcept;

private:
    ControlDescriptor(Kind kind, const ParameterDescriptor* p, const ControlLaw* g, double macro) noexcept
        : kind_(kind), parameter_(p), law_(g), macro_value_(macro) {}
    Kind kind_;
    const ParameterDescriptor* parameter_;
    const ControlLaw* law_;
    double macro_value_;
};

double parameter_maximum_at_rate(const ControlDescriptor& descriptor, float sample_rate) noexcept;

// Every point of the lane in the target's precision, within the descriptor's
// range at the rate, and whole on a Step point where only whole values are
// allowed; else InvalidValue. Nothing is clamped.
Status<AutomationError> check_lane_values(const ControlDescriptor& descriptor, MapPrecision target_precision,
                                          std::span<const AutomationPoint> points, std::uint32_t sample_rate) noexcept;

Status<AutomationError> check_global_lanes(std::span<const AutomationLane> lanes) noexcept;
Status<AutomationError> check_structure(std::span<const AutomationLane> lanes, std::uint32_t quantum) noexcept;

// The (first, last) frames of the lanes, filed by track, generation and
// control and sorted. Lanes without points are left out.
class LaneIntervals {
public:
    using Interval = std::pair<std::uint64_t, std::uint64_t>;
    explicit LaneIntervals(std::span<const AutomationLane> lanes);

    // Lanes on the same control of the same track generation must leave at
    // least one frame between them; else Overlap.
    Status<AutomationError> check_overlaps() const;
    // Whether a lane on the control (track and generation included) holds
    // the frame, its last point included.
    bool covers(const AutomationTarget& control, std::uint64_t frame) const;

private:
    struct Less {
        bool operator()(const AutomationTarget& a, const AutomationTarget& b) const noexcept;
    };
    std::map<AutomationTarget, std::vector<Interval>, Less> intervals_;
};

Status<AutomationError> check_lane_overlaps(std::span<const AutomationLane> lanes);

// Lane indices in baking order: document order, except that the places held
// by global-control lanes take those lanes sorted by track, generation and
// control ("Glide law" first, "Override reference" second, then by index).
std::vector<std::size_t> baking_order(std::span<const AutomationLane> lanes);

// The lowest document version that holds the lanes: 4 with a global-control
// lane, else 3 with a macro lane, else 2 with a binary64 point, else 1.
std::uint32_t automation_document_version(std::span<const AutomationLane> lanes) noexcept;

}  // namespace orrin::synth
