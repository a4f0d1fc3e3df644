/*
 * Evaluates modulation expressions over the signal values in binary64, adds each result to its
 * target parameter and clamps the sum to the target's range. Projection overwrites the parameters
 * in place and keeps the old values in saved_binary64_, which the restore copies back. The plan's
 * mapping precision picks between a native path, which carries products and sums as high/low
 * pairs, and a legacy path, which rounds each term to one double first. Restore needs the same
 * plan as the projection before it, since saved slots are numbered by target order and hold no
 * positions. A second projection without a restore between would save modulated values as bases.
 */
#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"
#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

using compile::DenseTargetRun;
using compile::ModulationExpression;
using compile::ModulationTable;
using compile::SignalTerm;
using compile::SparseTarget;

namespace {

using dd::Pair;

using dd::add_double;

Pair exact_product(double a, double b) noexcept { return dd::exact_product_normalized(a, b); }

double signal(std::span<const double> signals, std::uint64_t source) noexcept {
    check(source < signals.size(), "index out of bounds");
    return signals[source];
}

// The product and the offset sum are plain doubles here, so their rounding errors are not carried
// on as they are in the native path.
double legacy_term(const SignalTerm& t, std::span<const double> signals) noexcept {
    const double product = legacy_reading(t.scale) * signal(signals, t.source_slot);
    return legacy_reading(t.offset) + product;
}

// Both comparisons are false for NaN, so a NaN falls through unchanged instead of turning into a
// bound.
double clamp_keep_nan(double v, ModulationRange r) noexcept {
    const double lo = static_cast<double>(r.minimum);
    const double hi = static_cast<double>(r.maximum);
    return v < lo ? lo : (hi < v ? hi : v);
}

double project_legacy(double base, double v, ModulationRange r) noexcept {
    // Zero means no modulation, and the base is then returned without clamping. With range 0 to 1,
    // base 1.5 stays 1.5 for v = 0 but becomes 1.0 for v = 0.1.
    if (v == 0.0) return base;
    return clamp_keep_nan(base + v, r);
}

double project_native(double base, Pair value, ModulationRange r) noexcept {
    // Renormalising first lets the zero test see the pair's real sum: {1.0, -1.0} becomes {0.0,
    // 0.0} and leaves the base alone.
    const Pair t = value.lo != 0.0 ? dd::two_sum(value.hi, value.lo) : value;
    if (t.hi == 0.0 && t.lo == 0.0) return base;
    // The base joins the high part and then the low part while still a pair, so the result is
    // rounded to one double only after everything is in.
    Pair acc = add_double({base, 0.0}, t.hi);
    if (t.lo != 0.0) acc = add_double(acc, t.lo, false);
    // Adding a zero low part is skipped because -0.0 + 0.0 would lose the sign of a negative zero.
    const double result = acc.lo == 0.0 ? acc.hi : acc.hi + acc.lo;
    return clamp_keep_nan(result, r);
}

}  // namespace

// Only the summation is compensated; each term arrives already rounded. For terms 1e16, 1 and
// -1e16 a plain double sum gives 0, and the low part is there to keep the 1. An expression with no
// terms yields 0.0, which project_legacy treats as no modulation.
double legacy_expression_value_binary64(const ModulationExpression& expression,
                                        std::span<const double> signals) noexcept {
    const auto& terms = expression.terms;
    if (terms.empty()) return 0.0;
    Pair sum{legacy_term(terms[0], signals), 0.0};
    for (std::size_t i = 1; i < terms.size(); ++i) sum = add_double(sum, legacy_term(terms[i], signals));
    return sum.lo == 0.0 ? sum.hi : sum.hi + sum.lo;
}

// Returns the unrounded pair rather than one double, so project_native can add the base before the
// final rounding. No terms gives a zero pair, which leaves the target's base as it is.
std::pair<double, double> native_expression_value(const ModulationExpression& expression,
                                                  std::span<const double> signals) noexcept {
    const auto first = [&](const SignalTerm& t) {
        return add_double(exact_product(signal(signals, t.source_slot), t.scale.widened()), t.offset.widened());
    };
    const auto& terms = expression.terms;
    if (terms.empty()) return {0.0, 0.0};
    Pair sum = first(terms[0]);
    for (std::size_t i = 1; i < terms.size(); ++i) {
        const SignalTerm& t = terms[i];
        Pair p = exact_product(signal(signals, t.source_slot), t.scale.widened());
        // Brings the product back to a rounded sum and its error, so the larger part is added to
        // the running sum first.
        if (p.lo != 0.0) p = dd::two_sum(p.hi, p.lo);
        sum = add_double(sum, p.hi);
        if (p.lo != 0.0) sum = add_double(sum, p.lo, false);
        sum = add_double(sum, t.offset.widened());
    }
    return {sum.hi, sum.lo};
}

void ModulationOverlay::project_binary64(const ModulationTable& plan, std::span<double> parameters,
                                         std::span<const double> signals) noexcept {
    check(has_binary64_, "compiled wide modulation bases");
    const bool native = plan.mapping_precision == PrecisionLaw::Binary64;
    if (native) {
        check(scratch_form_ == ScratchForm::Native, "compiled native mapping scratch");
        // With scratch, each expression is evaluated once up front and targets that share it reuse
        // the result. Without scratch, value_of evaluates it again for every target.
        if (has_scratch_) {
            const std::size_t n = std::min(plan.expressions.size(), native_scratch_.size());
            for (std::size_t e = 0; e < n; ++e)
                native_scratch_[e] = native_expression_value(plan.expressions[e], signals);
        }
        const auto value_of = [&](std::size_t e) -> Pair {
            if (has_scratch_) {
                check(e < native_scratch_.size(), "index out of bounds");
                return {native_scratch_[e].first, native_scratch_[e].second};
            }
            const auto v = native_expression_value(plan.expressions[e], signals);
            return {v.first, v.second};
        };
        const std::size_t limit = std::min(ranges_.size(), saved_binary64_.size());
        std::size_t n = 0;
        // n counts visited targets across both loops and selects the range and the saved slot
        // together. Once it reaches the shorter of the two tables, the remaining targets keep
        // their parameters unchanged.
        const auto visit = [&](std::size_t p, std::size_t e) {
            if (n >= limit) return;
            check(p < parameters.size(), "index out of bounds");
            // The base must be saved before the next statement overwrites it, or restore would
            // have nothing to return to.
            saved_binary64_[n] = parameters[p];
            parameters[p] = project_native(parameters[p], value_of(e), ranges_[n]);
            ++n;
        };
        for (const SparseTarget& t : plan.sparse_targets) visit(t.position, t.expression);
        for (const DenseTargetRun& run : plan.dense_runs) {
            for (std::size_t i = 0; i < run.expressions.size(); ++i) visit(run.first_position + i, run.expressions[i]);
        }
    } else {
        check(scratch_form_ == ScratchForm::Legacy, "compiled legacy offset owner");
        if (has_scratch_) {
            check(scratch_.size() == plan.expressions.size(), "compiled expression table");
            for (std::size_t e = 0; e < plan.expressions.size(); ++e) {
                scratch_[e] = legacy_expression_value_binary64(plan.expressions[e], signals);
            }
        }
        const auto value_of = [&](std::size_t e) {
            if (has_scratch_) {
                check(e < scratch_.size(), "index out of bounds");
                return scratch_[e];
            }
            return legacy_expression_value_binary64(plan.expressions[e], signals);
        };
        // The sparse list is read here only when the plan has no dense runs; restore_binary64
        // makes the same choice.
        if (!plan.dense_runs.empty()) {
            std::size_t slot = 0;
            for (const DenseTargetRun& run : plan.dense_runs) {
                const std::size_t k = run.expressions.size();
                // slot is the number of targets in earlier runs, so runs of 3 and 2 targets use
                // saved slots 0 to 2 and 3 to 4. Each run must fit whole, since the inner loop
                // indexes without further checks.
                check(slot + k <= saved_binary64_.size() && slot + k <= ranges_.size(), "modulation run split");
                check(run.first_position + k <= parameters.size(), "index out of bounds");
                for (std::size_t i = 0; i < k; ++i) {
                    double& p = parameters[run.first_position + i];
                    saved_binary64_[slot + i] = p;
                    p = project_legacy(p, value_of(run.expressions[i]), ranges_[slot + i]);
                }
                slot += k;
            }
        } else {
            const std::size_t n = std::min({plan.sparse_targets.size(), saved_binary64_.size(), ranges_.size()});
            for (std::size_t i = 0; i < n; ++i) {
                const SparseTarget& t = plan.sparse_targets[i];
                check(t.position < parameters.size(), "index out of bounds");
                saved_binary64_[i] = parameters[t.position];
                parameters[t.position] = project_legacy(parameters[t.position], value_of(t.expression), ranges_[i]);
            }
        }
    }
    applied_ = true;
}

void ModulationOverlay::restore_binary64(const ModulationTable& plan, std::span<double> parameters) noexcept {
    // Without a pending projection the saved values are stale, and copying them would undo newer
    // parameter writes. This also makes a second restore do nothing.
    if (!applied_) return;
    check(has_binary64_, "compiled wide modulation bases");
    if (!plan.dense_runs.empty()) {
        std::size_t slot = 0;
        for (const DenseTargetRun& run : plan.dense_runs) {
            const std::size_t k = run.expressions.size();
            check(slot + k <= saved_binary64_.size(), "modulation run split");
            check(run.first_position + k <= parameters.size(), "index out of bounds");
            std::copy_n(saved_binary64_.data() + slot, k, parameters.data() + run.first_position);
            slot += k;
        }
    } else {
        // Uses the shorter length, so targets that had no saved slot are not touched.
        const std::size_t n = std::min(plan.sparse_targets.size(), saved_binary64_.size());
        for (std::size_t i = 0; i < n; ++i) {
            check(plan.sparse_targets[i].position < parameters.size(), "index out of bounds");
            parameters[plan.sparse_targets[i].position] = saved_binary64_[i];
        }
    }
    applied_ = false;
}

}  // namespace orrin::synth
