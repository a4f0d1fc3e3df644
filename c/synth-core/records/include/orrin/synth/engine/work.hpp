// Modelled synthesis work: 19 counters of the operations a graph performs, the
// optional limit of each, and the first limit a proposed amount exceeds. All
// arithmetic saturates at the 64-bit maximum, so a saturated counter exceeds
// any present limit below it instead of wrapping round to a small value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orrin::synth {

// The number is the index of the matching counter and limit.
enum class WorkDimension : std::uint8_t {
    GraphSamples = 0,
    NodeEvaluations = 1,
    CableEvaluations = 2,
    ParameterSlots = 3,
    SvfSteps = 4,
    LadderSteps = 5,
    FmSteps = 6,
    WavetableSteps = 7,
    MomentSteps = 8,
    MomentCandidateLimit = 9,
    MomentComponentLimit = 10,
    AdditiveSteps = 11,
    EnvelopeSteps = 12,
    MorphSteps = 13,
    SampleSteps = 14,
    GrainSteps = 15,
    UnisonSteps = 16,
    SlewSteps = 17,
    NoiseSteps = 18,
};

inline constexpr std::size_t kWorkDimensions = 19;

std::string_view name(WorkDimension dimension) noexcept;

struct WorkCounts {
    std::array<std::uint64_t, kWorkDimensions> counters{};

    std::uint64_t& operator[](WorkDimension d) noexcept { return counters[static_cast<std::size_t>(d)]; }
    std::uint64_t operator[](WorkDimension d) const noexcept { return counters[static_cast<std::size_t>(d)]; }

    // Every counter times n.
    WorkCounts scaled(std::uint64_t n) const noexcept;
    WorkCounts& operator+=(const WorkCounts& other) noexcept;
    friend WorkCounts operator+(WorkCounts a, const WorkCounts& b) noexcept { return a += b; }

    // Moves the work of a block out of its slot, leaving the slot empty.
    static std::optional<WorkCounts> take(std::optional<WorkCounts>& slot) noexcept;

    friend bool operator==(const WorkCounts&, const WorkCounts&) = default;
};

// One exceeded counter. It has no text of its own; the budget refusal shows
// its debug form.
struct GraphWorkViolation {
    WorkDimension dimension = WorkDimension::GraphSamples;
    std::uint64_t limit = 0;
    std::uint64_t proposed = 0;

    // "GraphWorkViolation { dimension: NodeEvaluations, limit: 100, proposed: 120 }"
    std::string debug() const;

    friend bool operator==(const GraphWorkViolation&, const GraphWorkViolation&) = default;
};

// One optional limit per counter; an engine without a budget holds none of
// these at all.
struct WorkBudget {
    std::array<std::optional<std::uint64_t>, kWorkDimensions> limits{};

    std::optional<std::uint64_t>& operator[](WorkDimension d) noexcept { return limits[static_cast<std::size_t>(d)]; }
    const std::optional<std::uint64_t>& operator[](WorkDimension d) const noexcept {
        return limits[static_cast<std::size_t>(d)];
    }

    // The first counter, in dimension order, above its present limit; reaching
    // a limit exactly is within budget.
    std::optional<GraphWorkViolation> check(const WorkCounts& proposed) const noexcept;

    friend bool operator==(const WorkBudget&, const WorkBudget&) = default;
};

}  // namespace orrin::synth
