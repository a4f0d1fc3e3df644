/*
 * Compares the parts of two compiled programs that have to agree before one can take over from the
 * other by value changes alone. Nodes, inputs, macros and routes are matched by position, so the
 * same items in another order count as different. Connections are compared by their sources only,
 * and amounts are left to stricter checks elsewhere.
 */
#include "orrin/synth/modular/compile/mapping/structure.hpp"

namespace orrin::synth::compile {

namespace {

// The argument counts only for the Input kind; two fallbacks of another shared kind match even if
// their arguments differ.
bool same_fallback(const PortFallback& a, const PortFallback& b) noexcept {
    if (a.kind != b.kind) return false;
    return a.kind != PortFallbackKind::Input || a.argument == b.argument;
}

bool same_inputs(const std::vector<PlannedInput>& a, const std::vector<PlannedInput>& b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_fallback(a[i].fallback, b[i].fallback)) return false;
        if (!signal_terms_equal(a[i].terms, b[i].terms, TargetComparison::SourcesOnly)) return false;
    }
    return true;
}

}  // namespace

// Parameters are compared by precision alone, so nodes whose values differ still match. A new
// structural field of PlannedNode has to be added here, or a change in it would pass unnoticed.
bool same_node_structure(const PlannedNode& a, const PlannedNode& b) noexcept {
    // The kind compares its code and, member by member, its settings.
    return a.id == b.id && a.parameters.precision() == b.parameters.precision() && a.kind == b.kind &&
           a.stochastic_origin == b.stochastic_origin && a.oscillator_mode == b.oscillator_mode &&
           a.fm_numerics == b.fm_numerics && a.function_numerics == b.function_numerics &&
           a.filter_numerics == b.filter_numerics && a.envelope_law == b.envelope_law &&
           a.sync_filter == b.sync_filter && a.phase_source_law == b.phase_source_law &&
           a.lfo_phase_law == b.lfo_phase_law && a.output_base == b.output_base && a.output_count == b.output_count &&
           a.bank == b.bank && a.clock_patched == b.clock_patched && a.quadrature_used == b.quadrature_used &&
           same_inputs(a.inputs, b.inputs) && targets_equal(a.modulation, b.modulation, TargetComparison::SourcesOnly);
}

// Equal results also prove equal node and input counts, which lets callers index both programs
// together.
bool same_node_structure(std::span<const ExecutableNode> a, std::span<const ExecutableNode> b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_node_structure(a[i].planned, b[i].planned)) return false;
    }
    return true;
}

bool same_macro_structure(std::span<const ExecutableMacro> a, std::span<const ExecutableMacro> b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ExecutableMacro& x = a[i];
        const ExecutableMacro& y = b[i];
        if (x.id != y.id || x.index != y.index || x.routes.size() != y.routes.size()) return false;
        for (std::size_t r = 0; r < x.routes.size(); ++r) {
            // Route depth and the macro's value are deliberately not looked at, since they may
            // change without altering the structure.
            if (x.routes[r].node != y.routes[r].node || x.routes[r].parameter != y.routes[r].parameter) return false;
        }
    }
    return true;
}

// Uses ==, unlike a comparison of bits, so a NaN entry would make a table differ even from itself.
// The loop runs over the keys of a, so b must hold at least as many.
bool same_tuning_table(const tuning::PreparedTuning& a, const tuning::PreparedTuning& b) noexcept {
    for (std::size_t k = 0; k < a.key_hz.size(); ++k) {
        if (!(a.key_hz[k] == b.key_hz[k])) return false;
    }
    return a.reference_hz == b.reference_hz && a.reference_key == b.reference_key &&
           a.equal_temperament == b.equal_temperament;
}

}  // namespace orrin::synth::compile
