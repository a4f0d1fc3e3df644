/*
 * Decides whether a host state is acceptable: its version must match what its contents call for,
 * its patch must pass the precision gates, and its normalized values must lie between 0 and 1. The
 * version follows from the newest feature in use, found by predicates that search the bindings and
 * the retired, dormant and omitted entries. Output latency is also worked out here, capped to 32
 * bits. The state itself is only read.
 */
#include "orrin/synth_host/state/checks.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "orrin/base/bit_cast.hpp"
#include "orrin/fx/graph/latency.hpp"
#include "orrin/synth/modular/patch/schema_gate.hpp"

namespace orrin::synth_host {
namespace {

using synth::PrecisionLaw;

// Only retired and dormant entries are searched, because they store a normalization, while
// bindings holds just optional targets.
bool any_law(const State& s, auto pred) {
    const auto of = [&](const RetiredBinding& b) { return pred(b.normalization.kind); };
    return std::any_of(s.retired_bindings.begin(), s.retired_bindings.end(), of) ||
           std::any_of(s.dormant_bindings.begin(), s.dormant_bindings.end(), of);
}

// A target in the bindings or any of the three lists that keep targets.
bool any_target(const State& s, auto pred) {
    // Empty binding slots are skipped before the predicate runs, so it never dereferences a
    // missing target.
    return std::any_of(s.bindings.begin(), s.bindings.end(), [&](const auto& t) { return t && pred(*t); }) ||
           std::any_of(s.retired_bindings.begin(), s.retired_bindings.end(),
                       [&](const RetiredBinding& b) { return pred(b.target); }) ||
           std::any_of(s.dormant_bindings.begin(), s.dormant_bindings.end(),
                       [&](const RetiredBinding& b) { return pred(b.target); }) ||
           std::any_of(s.absent_omissions.begin(), s.absent_omissions.end(), pred);
}

// Ids up to 7 do not count as high, so 7 gives false and 8 gives true. A recorded maximum_macro
// counts whatever its value is.
bool uses_high_macro(const State& s) {
    if (std::any_of(s.patch.macros.begin(), s.patch.macros.end(), [](const auto& m) { return m.id > 7; })) return true;
    if (any_target(s, [](const HostTarget& t) { return t.kind() == HostTargetKind::Macro && t.macro_id() > 7; })) {
        return true;
    }
    return s.allocations && s.allocations->maximum_macro.has_value();
}

Status<HostStateError> refuse(std::string_view text) { return fail(HostStateError::fixed(text)); }

}  // namespace

bool normalized_value_admitted(double value) noexcept {
    constexpr std::uint64_t kMagnitude = 0x7fff'ffff'ffff'ffffULL;
    const std::uint64_t largest = orrin::bit_cast<std::uint64_t>(std::numeric_limits<double>::max());
    return (orrin::bit_cast<std::uint64_t>(value) & kMagnitude) <= largest && value >= 0.0 && value <= 1.0;
}

std::optional<std::string_view> host_patch_precision_refusal(const synth::Patch& patch) {
    using Gate = std::optional<std::string_view> (*)(const synth::Patch&);
    constexpr Gate kGates[] = {synth::target_precision_refusal, synth::node_numerics_refusal,
                               synth::oscillator_precision_refusal, synth::mapping_precision_refusal};
    // The gates run in the listed order, and the text of the first refusal is the one reported.
    for (const Gate gate : kGates) {
        if (auto refused = gate(patch)) return refused;
    }
    return std::nullopt;
}

// Tests run from the highest version down, so the first match covers every older feature too: a
// state with both allocations and retired bindings needs 4, not 3. Versions 10 and 9 are also kept
// when the state already declares them, even if nothing in it needs them. From 8 down only the
// contents count.
std::uint32_t required_state_version(const State& s) {
    using K = NormalizationKind;
    if (s.version == 10 || s.patch.mapping_precision == PrecisionLaw::Binary64 ||
        any_law(s, [](K k) { return k == K::Macro64; })) {
        return 10;
    }
    if (s.version == 9 || s.patch.target_precision == PrecisionLaw::Binary64 || any_law(s, [](K k) {
            return k == K::LinearParameter64 || k == K::LogarithmicParameter64 || k == K::IntegerParameter64;
        })) {
        return 9;
    }
    if (s.new_target_policy == NewTargetPolicy::Manual) return 8;
    if (any_target(s, [](const HostTarget& t) { return t.kind() == HostTargetKind::Global; })) return 7;
    if (!s.dormant_bindings.empty()) return 6;
    if (uses_high_macro(s)) return 5;
    if (s.allocations) return 4;
    if (!s.retired_bindings.empty() || !s.absent_omissions.empty()) return 3;
    if (s.output_effects) return 2;
    return 1;
}

// The first failing test supplies the error. A state declaring 3 but holding allocations needs 4
// and is refused, and so is one declaring 5 without a high macro.
Status<HostStateError> check_host_state(const State& s) {
    if (s.version != required_state_version(s) || s.normalized_bits.size() != kControlSlotCount) {
        return refuse("unsupported host state or control count");
    }
    if (auto refused = host_patch_precision_refusal(s.patch)) return refuse(*refused);
    if (!std::all_of(s.channels.values().begin(), s.channels.values().end(), normalized_value_admitted)) {
        return refuse("invalid normalized channel state");
    }
    if (!std::all_of(s.pedals.values().begin(), s.pedals.values().end(), normalized_value_admitted)) {
        return refuse("invalid normalized sustain state");
    }
    // Control values are stored as bit patterns, so each is turned back into a double before the
    // range test.
    if (!std::all_of(s.normalized_bits.begin(), s.normalized_bits.end(),
                     [](std::uint64_t bits) { return normalized_value_admitted(orrin::bit_cast<double>(bits)); })) {
        return refuse("invalid normalized control state");
    }
    return {};
}

// A state without output effects has zero latency. An error from the effect graph is passed on to
// the caller and not read as zero.
Result<std::uint32_t, fx::EffectGraphError> host_state_output_latency(const State& s) {
    if (!s.output_effects) return 0u;
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t latency, fx::effect_graph_latency(*s.output_effects));
    return host_latency_frames(latency);
}

// Saturates where a bare cast would drop the high bits: 4294967296 becomes 4294967295 and not 0.
std::uint32_t host_latency_frames(std::uint64_t graph_latency) noexcept {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(graph_latency, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace orrin::synth_host
