/*
 * Turns a patch's macro specs into a plan whose routes name nodes and parameters by position
 * instead of by id. Macros are checked in the order given, and the first bad one ends the work
 * with an error. Routes are resolved through find_planned and the parameter catalog, then sorted
 * within their macro; the macros themselves are sorted by id last and numbered in that order. The
 * node list must already be in ascending id order, because find_planned searches it by bisection.
 */
#include "orrin/synth/modular/compile/plan/assemble/macros.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/modular/compile/note_start.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth::compile {
namespace {

constexpr std::size_t kMaxMacroName = 64;
constexpr double kMaxDepth = 1'000'000.0;

std::unexpected<PatchError> invalid_macro(std::string reason) {
    return std::unexpected(PatchError::invalid(std::move(reason)));
}

// IEEE total order of binary64 values.
std::int64_t total_order_key(double x) noexcept {
    const auto bits = orrin::bit_cast<std::int64_t>(x);
    // Flipping the lower 63 bits of a negative value makes a larger magnitude give a smaller key.
    // So -0.0 becomes -1 and +0.0 stays 0, which puts -0.0 just before +0.0.
    return bits < 0 ? bits ^ INT64_MAX : bits;
}

bool route_before(const PlannedMacroRoute& a, const PlannedMacroRoute& b) noexcept {
    if (a.node != b.node) return a.node < b.node;
    if (a.parameter != b.parameter) return a.parameter < b.parameter;
    // Depths of different precision are not compared by value; the one that is not binary64 comes
    // first.
    if (a.depth.precision() != b.depth.precision()) return !a.depth.is_binary64();
    return total_order_key(a.depth.widened()) < total_order_key(b.depth.widened());
}

}  // namespace

Result<MacroPlan, PatchError> assemble_macros(std::span<const MacroSpec> macros,
                                              const std::vector<PlannedNode>& nodes) {
    MacroPlan plan;
    plan.reserve(macros.size());
    std::size_t routes = 0;
    for (std::size_t m = 0; m < macros.size(); ++m) {
        const MacroSpec& macro = macros[m];
        const double value = macro.value.widened();
        const bool repeated = std::any_of(macros.begin(), macros.begin() + static_cast<std::ptrdiff_t>(m),
                                          [&](const MacroSpec& earlier) { return earlier.id == macro.id; });
        // The range test is negated so that a NaN value, for which both comparisons are false, is
        // rejected as well.
        if (repeated || macro.name.size() > kMaxMacroName || !(value >= 0.0 && value <= 1.0)) {
            return invalid_macro(fmt::format("invalid or duplicate macro {}", macro.id));
        }
        // The count runs on across macros, so the limit holds for the whole patch and not per
        // macro.
        routes += macro.routes.size();
        if (routes > kMaxMacroRoutes) return invalid_macro("at most 512 macro routes in total");

        PlannedMacro& planned = plan.emplace_back();
        planned.value = macro.value;
        planned.id = macro.id;
        planned.routes.reserve(macro.routes.size());
        for (const MacroRoute& route : macro.routes) {
            const auto node = find_planned(nodes, route.target.node);
            // With no node found, the empty key is a mere placeholder: position stays nullopt and
            // the route is rejected below.
            const auto key = node ? parameter_catalog::key_of(nodes[*node].kind) : parameter_catalog::NodeKindKey{};
            const auto position = node ? parameter_catalog::position(key, route.target.parameter) : std::nullopt;
            if (!position) return invalid_macro(fmt::format("invalid macro target {}", debug(route.target)));
            const ParameterDescriptor& row = parameter_catalog::descriptors(key)[*position];
            const double depth = route.depth.widened();
            if (!std::isfinite(depth) || std::fabs(depth) > kMaxDepth || row.scale == ParameterScale::Discrete) {
                return invalid_macro("macro depth must be finite, bounded and target a continuous parameter");
            }
            if (sets_note_start(route.target.parameter)) {
                return invalid_macro("note-start phase cannot be a continuous macro target");
            }
            planned.routes.push_back(PlannedMacroRoute{route.depth, static_cast<std::uint32_t>(*node),
                                                       static_cast<std::uint32_t>(*position)});
        }
        // Routes may repeat a target, even with the same depth; the stable sort keeps such equals
        // in their given order.
        std::stable_sort(planned.routes.begin(), planned.routes.end(), route_before);
    }
    std::sort(plan.begin(), plan.end(), [](const PlannedMacro& a, const PlannedMacro& b) { return a.id < b.id; });
    // Numbering has to follow the sort, so that an index equals the macro's place in the plan.
    for (std::size_t i = 0; i < plan.size(); ++i) plan[i].index = static_cast<std::uint32_t>(i);
    return plan;
}

}  // namespace orrin::synth::compile
