/*
 * Keeps one 64-bit counter per work dimension and compares the totals with optional limits.
 * Scaling and adding clamp at the largest value instead of wrapping, so a huge total still exceeds
 * any smaller limit. A budget check returns the first violation in dimension order, and its text
 * form looks the dimension up in the name table.
 */
#include "orrin/synth/engine/work.hpp"

#include <fmt/format.h>

#include <limits>
#include <utility>

namespace orrin::synth {
namespace {

// Indexed by the numeric value of WorkDimension, so the order here must match the enumeration.
constexpr std::array<std::string_view, kWorkDimensions> kNames{
    "GraphSamples",         "NodeEvaluations", "CableEvaluations", "ParameterSlots", "SvfSteps",
    "LadderSteps",          "FmSteps",         "WavetableSteps",   "MomentSteps",    "MomentCandidateLimit",
    "MomentComponentLimit", "AdditiveSteps",   "EnvelopeSteps",    "MorphSteps",     "SampleSteps",
    "GrainSteps",           "UnisonSteps",     "SlewSteps",        "NoiseSteps",
};

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

}  // namespace

std::string_view name(WorkDimension dimension) noexcept {
    const auto i = static_cast<std::size_t>(dimension);
    return i < kNames.size() ? kNames[i] : std::string_view("GraphSamples");
}

WorkCounts WorkCounts::scaled(std::uint64_t n) const noexcept {
    WorkCounts out;
    for (std::size_t i = 0; i < kWorkDimensions; ++i) {
        // The builtin stores the wrapped product on overflow, which is then replaced by
        // kSaturated.
        if (__builtin_mul_overflow(counters[i], n, &out.counters[i])) out.counters[i] = kSaturated;
    }
    return out;
}

WorkCounts& WorkCounts::operator+=(const WorkCounts& other) noexcept {
    for (std::size_t i = 0; i < kWorkDimensions; ++i) {
        if (__builtin_add_overflow(counters[i], other.counters[i], &counters[i])) counters[i] = kSaturated;
    }
    return *this;
}

std::optional<WorkCounts> WorkCounts::take(std::optional<WorkCounts>& slot) noexcept {
    return std::exchange(slot, std::nullopt);
}

std::string GraphWorkViolation::debug() const {
    return fmt::format("GraphWorkViolation {{ dimension: {}, limit: {}, proposed: {} }}", name(dimension), limit,
                       proposed);
}

std::optional<GraphWorkViolation> WorkBudget::check(const WorkCounts& proposed) const noexcept {
    for (std::size_t i = 0; i < kWorkDimensions; ++i) {
        // An unset limit is unbounded, and a count equal to its limit passes.
        if (limits[i] && proposed.counters[i] > *limits[i]) {
            return GraphWorkViolation{static_cast<WorkDimension>(i), *limits[i], proposed.counters[i]};
        }
    }
    return std::nullopt;
}

}  // namespace orrin::synth
