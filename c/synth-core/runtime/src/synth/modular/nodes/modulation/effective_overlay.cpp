/*
 * Lays modulation over base parameter values and takes it off again. build checks a plan against
 * its layout and allocates saved bases, limits and, when expressions are shared, a scratch table
 * for their results. apply saves each target's base and writes the modulated value in its place,
 * and restore_binary32 copies the bases back. Slots are positional, so these calls must be given
 * the same plan, and each apply needs a restore before the next one, or modulated values are saved
 * as bases.
 */
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/features.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"

namespace orrin::synth {

using compile::DenseTargetRun;
using compile::ModulationExpression;
using compile::ModulationTable;
using compile::SignalTerm;
using compile::SparseTarget;

namespace {

constexpr std::size_t kNoScratch = 0;

template <class Signal>
double signal_at(std::span<const Signal> signals, std::uint64_t source) noexcept {
    check(source < signals.size(), "index out of bounds");
    return static_cast<double>(signals[source]);
}

// Legacy reading of an expression: constants in binary32, arithmetic in binary64.
template <class Signal>
double legacy_value(const ModulationExpression& expression, std::span<const Signal> signals) noexcept {
    const auto term_value = [&](const SignalTerm& t) {
        const double product = legacy_reading(t.scale) * signal_at(signals, t.source_slot);
        return legacy_reading(t.offset) + product;
    };
    if (expression.terms.size() == 1) return term_value(expression.terms[0]);
    // Starting from 0.0 would turn a sum of -0.0 terms into 0.0, whereas -0.0 leaves the first
    // term's bits alone. An expression without terms therefore yields -0.0.
    double sum = -0.0;
    for (const SignalTerm& t : expression.terms) sum += term_value(t);
    return sum;
}

float hertz_limit(float sample_rate) noexcept {
    // The fallback is the limit for 48000: 0.45 * 48000 = 21600. Finite rates are clamped first,
    // so the limit stays between 3600 and 172800.
    if (!std::isfinite(sample_rate)) return 21600.0f;
    return 0.45f * std::clamp(sample_rate, 8000.0f, 384000.0f);
}

}  // namespace

void ModulationOverlayDelete::operator()(ModulationOverlay* overlay) const noexcept { delete overlay; }

const modulation_kernels::RunKernels& modulation_kernels::run_kernels() noexcept {
    // clang-format off
    static constexpr RunKernels kScalar{run_scalar, run_scalar, run_scalar};
    static constexpr RunKernels kAvx2{run_scalar, run_avx2, run_avx2};
    static constexpr RunKernels kAvx512{run_scalar, run_avx2, run_avx512};
    // The two lowest tiers share the scalar row. The table is static because the chosen reference
    // must outlive this call, and the tier lookup runs once, on first use.
    static constexpr TierTable<RunKernels> kByTier{kScalar, kScalar, kAvx2, kAvx512};
    // clang-format on
    static const RunKernels& chosen = kByTier.of(cpu_tier());
    return chosen;
}

// One kernel serves all dense runs and is picked by the longest. Runs of 2 and 9 both go to
// eight_wide, so a wide kernel must also cope with counts below its width and with leftovers.
modulation_kernels::RunKernel select_dense_kernel(const ModulationTable& plan) noexcept {
    const modulation_kernels::RunKernels& kernels = modulation_kernels::run_kernels();
    if (plan.dense_runs.empty()) return kernels.short_runs;
    const std::size_t m = plan.longest_run();
    if (m >= 8) return kernels.eight_wide;
    return m >= 4 ? kernels.four_wide : kernels.short_runs;
}

std::optional<ModulationOverlay> ModulationOverlay::build(const ModulationTable& plan,
                                                          std::span<const ParameterDescriptor> descriptors,
                                                          const ModulationLayout& layout, float sample_rate) {
    const std::size_t targets = plan.target_count();
    const bool none = layout.kind == ModulationLayout::Kind::None;
    // A plan without targets and a layout of kind None must occur together; then there is nothing
    // to store and no overlay is returned.
    check(none == (targets == 0), "modulation storage topology");
    if (none) return std::nullopt;
    const bool wide = layout.kind == ModulationLayout::Kind::Binary64;
    check(targets == (wide ? layout.binary64_bases : layout.binary32_bases), "modulation target count");
    const std::size_t sources = plan.expressions.size();
    // Scratch is used only when there are fewer expressions than targets: 3 expressions for 8
    // targets need 3 entries, while 8 for 8 need none.
    check(layout.scratch == (sources < targets ? sources : kNoScratch), "modulation expression count");
    // run_scalar indexes the scratch table without a check, so each expression index is verified
    // here.
    for (const SparseTarget& t : plan.sparse_targets) check(t.expression < sources, "modulation expression index");
    for (const DenseTargetRun& run : plan.dense_runs) {
        for (std::uint64_t e : run.expressions) check(e < sources, "modulation expression index");
    }

    ModulationOverlay overlay;
    overlay.saved_binary32_.assign(layout.binary32_bases, 0.0f);
    overlay.has_binary64_ = wide;
    if (wide) overlay.saved_binary64_.assign(layout.binary64_bases, 0.0);

    // Parameter position of target n, in target order.
    std::vector<std::size_t> positions;
    positions.reserve(targets);
    // apply finds its limits by running slot, so this order must agree with the order in which it
    // visits targets.
    for (const SparseTarget& t : plan.sparse_targets) positions.push_back(t.position);
    for (const DenseTargetRun& run : plan.dense_runs) {
        for (std::size_t i = 0; i < run.expressions.size(); ++i) positions.push_back(run.first_position + i);
    }
    const float limit = hertz_limit(sample_rate);
    overlay.ranges_.resize(layout.ranges);
    for (std::size_t n = 0; n < layout.ranges; ++n) {
        check(n < positions.size(), "planned modulation target");
        check(positions[n] < descriptors.size(), "index out of bounds");
        const ParameterDescriptor& d = descriptors[positions[n]];
        float upper = d.maximum;
        // NaN needs its own test because std::min(NaN, limit) returns NaN. At 48000, a maximum of
        // 30000 becomes 21600 and one of 1000 stays.
        if (d.unit == ParameterUnit::Hertz) upper = std::isnan(d.maximum) ? limit : std::min(d.maximum, limit);
        overlay.ranges_[n] = {d.minimum, upper};
    }
    overlay.has_scratch_ = layout.scratch != 0;
    // One of the two tables is sized and the other stays empty; apply accepts just the legacy
    // form.
    if (layout.native_scratch) {
        overlay.scratch_form_ = ScratchForm::Native;
        overlay.native_scratch_.assign(layout.scratch, {0.0, 0.0});
    } else {
        overlay.scratch_form_ = ScratchForm::Legacy;
        overlay.scratch_.assign(layout.scratch, 0.0);
    }
    overlay.kernel_ = select_dense_kernel(plan);
    overlay.applied_ = false;
    return overlay;
}

// Compares shapes only: target count, base and range lengths, mapping precision and scratch
// length. Different positions or expressions of equal count still match. A null overlay fits only
// a plan without targets.
bool ModulationOverlay::matches(const ModulationOverlay* overlay, const ModulationTable& plan) noexcept {
    const std::size_t targets = plan.target_count();
    if (overlay == nullptr) return targets == 0;
    if (targets == 0) return false;
    const std::size_t bases =
        overlay->has_binary64_ ? overlay->saved_binary64_.size() : overlay->saved_binary32_.size();
    if (bases != targets || overlay->ranges_.size() != targets) return false;
    const bool native = overlay->scratch_form_ == ScratchForm::Native;
    if (native != (plan.mapping_precision == PrecisionLaw::Binary64)) return false;
    const std::size_t sources = plan.expressions.size();
    const bool wants_scratch = sources > 0 && sources < targets;
    if (overlay->has_scratch_ != wants_scratch) return false;
    if (wants_scratch) {
        const std::size_t length = native ? overlay->native_scratch_.size() : overlay->scratch_.size();
        if (length != sources) return false;
    }
    return true;
}

// With scratch, each expression is evaluated once and targets look the result up; without it, each
// target evaluates its own. Dense runs cover consecutive parameters, while sparse targets are
// placed one by one. Positions must be distinct, because a repeated one would save an already
// modulated value as its base and the restore would bring that back.
template <class Signal>
void ModulationOverlay::apply(const ModulationTable& plan, std::span<float> parameters, std::span<const Signal> signals,
                              const char* scratch_message) noexcept {
    check(scratch_form_ == ScratchForm::Legacy, "compiled legacy offset owner");
    std::size_t slot = 0;
    if (has_scratch_) {
        check(scratch_.size() == plan.expressions.size(), scratch_message);
        for (std::size_t e = 0; e < plan.expressions.size(); ++e)
            scratch_[e] = legacy_value(plan.expressions[e], signals);
        if (!plan.dense_runs.empty()) {
            for (const DenseTargetRun& run : plan.dense_runs) {
                const std::size_t k = run.expressions.size();
                // The kernel works on raw pointers, so the whole run is checked against bases,
                // limits and parameters beforehand. Runs of 4 and 3 use slots 0 to 3 and 4 to 6.
                check(slot + k <= saved_binary32_.size() && slot + k <= ranges_.size(), "modulation run split");
                check(run.first_position + k <= parameters.size(), "index out of bounds");
                kernel_(parameters.data() + run.first_position, saved_binary32_.data() + slot, ranges_.data() + slot,
                        scratch_.data(), run.expressions.data(), k);
                slot += k;
            }
        } else {
            const std::size_t n = std::min({plan.sparse_targets.size(), saved_binary32_.size(), ranges_.size()});
            for (std::size_t i = 0; i < n; ++i) {
                const SparseTarget& t = plan.sparse_targets[i];
                check(t.expression < scratch_.size() && t.position < parameters.size(), "index out of bounds");
                saved_binary32_[i] = parameters[t.position];
                parameters[t.position] = modulated(parameters[t.position], scratch_[t.expression], ranges_[i]);
            }
        }
    } else if (!plan.dense_runs.empty()) {
        for (const DenseTargetRun& run : plan.dense_runs) {
            const std::size_t k = run.expressions.size();
            check(slot + k <= saved_binary32_.size() && slot + k <= ranges_.size(), "modulation run split");
            check(run.first_position + k <= parameters.size(), "index out of bounds");
            for (std::size_t i = 0; i < k; ++i) {
                float& p = parameters[run.first_position + i];
                saved_binary32_[slot + i] = p;
                p = modulated(p, legacy_value(plan.expressions[run.expressions[i]], signals), ranges_[slot + i]);
            }
            slot += k;
        }
    } else {
        const std::size_t n = std::min({plan.sparse_targets.size(), saved_binary32_.size(), ranges_.size()});
        for (std::size_t i = 0; i < n; ++i) {
            const SparseTarget& t = plan.sparse_targets[i];
            check(t.position < parameters.size(), "index out of bounds");
            saved_binary32_[i] = parameters[t.position];
            parameters[t.position] =
                modulated(parameters[t.position], legacy_value(plan.expressions[t.expression], signals), ranges_[i]);
        }
    }
    // Arms restore_binary32, which does nothing while this is false.
    applied_ = true;
}

void ModulationOverlay::apply_binary32(const ModulationTable& plan, std::span<float> parameters,
                                       std::span<const float> signals) noexcept {
    apply(plan, parameters, signals, "voice expression table must match its plan");
}

// Takes the same path as apply_binary32 with signals already in binary64; parameters and saved
// bases stay binary32.
void ModulationOverlay::apply_binary32_wide(const ModulationTable& plan, std::span<float> parameters,
                                            std::span<const double> signals) noexcept {
    apply(plan, parameters, signals, "compiled expression table");
}

void ModulationOverlay::restore_binary32(const ModulationTable& plan, std::span<float> parameters) noexcept {
    // A second call in a row returns here, so bases are written back once per apply and later
    // edits to the parameters are kept.
    if (!applied_) return;
    if (!plan.dense_runs.empty()) {
        std::size_t slot = 0;
        // Walks the runs in the order used by apply, since the slot alone ties a saved base to its
        // parameter.
        for (const DenseTargetRun& run : plan.dense_runs) {
            const std::size_t k = run.expressions.size();
            check(slot + k <= saved_binary32_.size(), "modulation run split");
            check(run.first_position + k <= parameters.size(), "index out of bounds");
            std::copy_n(saved_binary32_.data() + slot, k, parameters.data() + run.first_position);
            slot += k;
        }
    } else {
        const std::size_t n = std::min(plan.sparse_targets.size(), saved_binary32_.size());
        for (std::size_t i = 0; i < n; ++i) {
            check(plan.sparse_targets[i].position < parameters.size(), "index out of bounds");
            parameters[plan.sparse_targets[i].position] = saved_binary32_[i];
        }
    }
    applied_ = false;
}

// Copies a checkpoint into storage of the same shape, so the vectors keep their size and nothing
// is allocated. The shape is checked before anything is written.
void ModulationOverlay::copy_from(const ModulationOverlay& other) noexcept {
    check(has_binary64_ == other.has_binary64_, "checkpoint modulation parameter domain");
    check(scratch_form_ == other.scratch_form_, "checkpoint offset law");
    check(has_scratch_ == other.has_scratch_, "checkpoint construction shape");
    check(saved_binary32_.size() == other.saved_binary32_.size() && ranges_.size() == other.ranges_.size() &&
              saved_binary64_.size() == other.saved_binary64_.size() && scratch_.size() == other.scratch_.size() &&
              native_scratch_.size() == other.native_scratch_.size(),
          "checkpoint modulation length");
    std::copy(other.saved_binary32_.begin(), other.saved_binary32_.end(), saved_binary32_.begin());
    std::copy(other.saved_binary64_.begin(), other.saved_binary64_.end(), saved_binary64_.begin());
    std::copy(other.ranges_.begin(), other.ranges_.end(), ranges_.begin());
    std::copy(other.scratch_.begin(), other.scratch_.end(), scratch_.begin());
    std::copy(other.native_scratch_.begin(), other.native_scratch_.end(), native_scratch_.begin());
    // A copy taken between apply and restore must stay restorable, so the flag travels with the
    // saved bases.
    applied_ = other.applied_;
    kernel_ = other.kernel_;
}

namespace modulation_kernels {
void run_scalar(float* parameters, float* saved, const ModulationRange* ranges, const double* scratch,
                const std::uint64_t* expressions, std::size_t count) noexcept {
    // Bases are saved for the whole run first, then each entry finds its offset through
    // expressions: with {2, 0}, parameter 0 uses scratch[2] and parameter 1 uses scratch[0]. A
    // count of 0 touches nothing.
    std::copy_n(parameters, count, saved);
    for (std::size_t i = 0; i < count; ++i) {
        parameters[i] = modulated(parameters[i], scratch[expressions[i]], ranges[i]);
    }
}
}  // namespace modulation_kernels

}  // namespace orrin::synth
