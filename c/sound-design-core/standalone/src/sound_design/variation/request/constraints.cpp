/*
 * Checks a variation request against the document of an open transaction and turns each target
 * into a ResolvedTarget with its descriptor, baseline value and node position.
 * validate_variation_request tests the request-wide fields first, then resolves the targets one by
 * one, sorts them and looks for duplicates. The first failure ends the work and is the one
 * reported.
 */
#include "orrin/sound_design/variation/request/constraints.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"

namespace orrin::sound_design {

namespace {

// Infinity would pass this test, so resolve rejects non-finite bounds before calling it.
bool whole(float value) noexcept { return std::trunc(value) == value; }

Result<ResolvedTarget, VariationError> resolve(const VariationRequest& request, const Target& target,
                                               const synth::Patch& patch) {
    const auto node = std::find_if(patch.nodes.begin(), patch.nodes.end(),
                                   [&](const synth::NodeSpec& n) { return n.id == target.key.node; });
    if (node == patch.nodes.end()) return fail(VariationError::target(target.key, "module does not exist"));
    const synth::ParameterDescriptor* descriptor =
        synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(node->kind), target.key.parameter);
    if (descriptor == nullptr) return fail(VariationError::target(target.key, "parameter does not exist"));

    // The upper limit depends on the requested sample rate, so the same bounds can pass at one
    // rate and fail at another.
    const float top = descriptor->capped_maximum(static_cast<float>(request.sample_rate));
    const float lo = target.minimum;
    const float hi = target.maximum;
    // The comparisons are written as negated passes so that a NaN on either side is refused. Equal
    // bounds are allowed and leave a single value.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo <= hi) || !(lo >= descriptor->minimum) || !(hi <= top)) {
        return fail(VariationError::target(
            target.key, "bounds must be finite, ordered and inside the physical range at the selected rate"));
    }
    if (descriptor->scale == synth::ParameterScale::Discrete && (!whole(lo) || !whole(hi))) {
        return fail(VariationError::target(target.key, "integer controls require integer bounds"));
    }

    // A parameter that the node does not set takes the catalogue default, in the same width as the
    // node's own map.
    const bool wide = node->parameters.precision() == synth::MapPrecision::Binary64;
    const ParameterValue baseline = node->parameters.get(target.key.parameter)
                                        .value_or(wide ? ParameterValue::binary64(descriptor->default_value)
                                                       : ParameterValue::binary32(descriptor->default_value));
    // Only amounts strictly between 0 and 1 need a baseline inside the bounds. With a baseline of
    // 5 and bounds of 10 to 20, an amount of 0.5 is refused and 1.0 is accepted. Comparing as
    // double keeps a binary64 baseline from being rounded onto a bound.
    if (request.amount > 0.0f && request.amount < 1.0f) {
        const double b = baseline.widened();
        if (!(b >= static_cast<double>(lo) && b <= static_cast<double>(hi))) {
            return fail(
                VariationError::target(target.key, "the baseline must be inside the bounds when amount is below 1"));
        }
    }
    return ResolvedTarget{
        std::string(target.key.parameter.text().view()),     baseline, *descriptor, lo, hi, target.key,
        static_cast<std::size_t>(node - patch.nodes.begin())};
}

}  // namespace

// Sums the planned parameters over the nodes: nodes with 4, 2 and 6 give 12. Targets must be
// distinct, so this total serves as the ceiling for a request.
std::size_t parameter_registry_size(const CompiledPatch& program) noexcept {
    std::size_t slots = 0;
    for (const auto& node : program.nodes) slots += node.planned.parameters.size();
    return slots;
}

Result<std::vector<ResolvedTarget>, VariationError> validate_variation_request(const VariationRequest& request,
                                                                               const EditTransaction& transaction) {
    if (request.version != kVariationRequestVersion) {
        return fail(VariationError::invalid("unsupported variation version"));
    }
    // The range is stated positively and then negated, so NaN fails along with values outside it.
    if (!(std::isfinite(request.amount) && request.amount >= 0.0f && request.amount <= 1.0f)) {
        return fail(VariationError::invalid("amount must be finite and within 0..1"));
    }
    if (request.candidates < 1 || request.candidates > 8) {
        return fail(VariationError::invalid("candidate count must be within 1..8"));
    }
    if (request.sample_rate < 8000 || request.sample_rate > 384'000) {
        return fail(VariationError::invalid("sample rate must be within 8000..384000 Hz"));
    }
    if (request.targets.empty()) return fail(VariationError::invalid("select at least one parameter"));

    const std::optional<SoundDocument> document = transaction.document();
    check(document.has_value(), "an open transaction holds its working document");
    const CompiledPatch& program = *document->patch();
    // Tested before the reserve and the lookups, so an oversized list costs neither memory nor a
    // search per target.
    if (request.targets.size() > parameter_registry_size(program)) {
        return fail(VariationError::invalid("target count exceeds the captured parameter registry"));
    }

    std::vector<ResolvedTarget> resolved;
    resolved.reserve(request.targets.size());
    for (const Target& target : request.targets) {
        ORRIN_ASSIGN_OR_RETURN(ResolvedTarget r, resolve(request, target, program.document));
        resolved.push_back(std::move(r));
    }
    // Sorting by node and then name makes the result independent of the request's order. It also
    // puts equal keys side by side, which adjacent_find below relies on to see every duplicate.
    std::sort(resolved.begin(), resolved.end(), [](const ResolvedTarget& a, const ResolvedTarget& b) {
        if (a.key.node != b.key.node) return a.key.node < b.key.node;
        return a.name < b.name;
    });
    const bool duplicate =
        std::adjacent_find(resolved.begin(), resolved.end(), [](const ResolvedTarget& a, const ResolvedTarget& b) {
            return a.key == b.key;
        }) != resolved.end();
    if (duplicate) return fail(VariationError::invalid("duplicate variation target"));
    return resolved;
}

}  // namespace orrin::sound_design
