// A node's modulation overlay: lays the compiled routes over the node's
// parameter values and takes them back, never losing the unmodulated base
// values. Application and restoration run per node evaluation and never
// allocate; long dense runs use 4- or 8-wide kernels with the scalar bits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orrin/synth/modular/nodes/modulation/plan.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {

// Over the compiled table in place (see compile/plan/modulation_table.hpp).

struct ModulationRange {
    float minimum = 0.0f;
    float maximum = 0.0f;
};

namespace modulation_kernels {
// Targets [0, count) of a run: saved[i] = parameters[i]; parameters[i] =
// modulated(parameters[i], values[i], ranges[i]), values gathered from the scratch.
using RunKernel = void (*)(float* parameters, float* saved, const ModulationRange* ranges, const double* scratch,
                           const std::uint64_t* expressions, std::size_t count) noexcept;
void run_scalar(float* parameters, float* saved, const ModulationRange* ranges, const double* scratch,
                const std::uint64_t* expressions, std::size_t count) noexcept;
void run_avx2(float* parameters, float* saved, const ModulationRange* ranges, const double* scratch,
              const std::uint64_t* expressions, std::size_t count) noexcept;
void run_avx512(float* parameters, float* saved, const ModulationRange* ranges, const double* scratch,
                const std::uint64_t* expressions, std::size_t count) noexcept;

// The kernel for each length of run, the entry set of the processor's tier
// chosen once per process: scalar below four targets, AVX2 from four, AVX-512F
// from eight, each falling back to the widest the tier has.
struct RunKernels {
    RunKernel short_runs;  // 1..=3 targets
    RunKernel four_wide;   // 4..=7
    RunKernel eight_wide;  // 8 or more
};
const RunKernels& run_kernels() noexcept;
}  // namespace modulation_kernels

// The kernel of the plan's longest run (scalar without dense runs).
modulation_kernels::RunKernel select_dense_kernel(const compile::ModulationTable& plan) noexcept;

class ModulationOverlay {
public:
    enum class ScratchForm : std::uint8_t { Legacy = 0, Native = 1 };

    // None when the layout's kind is none (the plan must then have no target).
    static std::optional<ModulationOverlay> build(const compile::ModulationTable& plan,
                                                  std::span<const ParameterDescriptor> descriptors,
                                                  const ModulationLayout& layout, float sample_rate);
    static bool matches(const ModulationOverlay* overlay, const compile::ModulationTable& plan) noexcept;

    void apply_binary32(const compile::ModulationTable& plan, std::span<float> parameters,
                        std::span<const float> signals) noexcept;
    void apply_binary32_wide(const compile::ModulationTable& plan, std::span<float> parameters,
                             std::span<const double> signals) noexcept;
    void restore_binary32(const compile::ModulationTable& plan, std::span<float> parameters) noexcept;
    // Binary64 parameters: legacy routes by a compensated sum, binary64 routes
    // in double-double.
    void project_binary64(const compile::ModulationTable& plan, std::span<double> parameters,
                          std::span<const double> signals) noexcept;
    void restore_binary64(const compile::ModulationTable& plan, std::span<double> parameters) noexcept;
    void copy_from(const ModulationOverlay& other) noexcept;

    // Forces a kernel (tests and benchmarks compare them); the processor must have it.
    void force_kernel(modulation_kernels::RunKernel forced) noexcept { kernel_ = forced; }
    modulation_kernels::RunKernel kernel() const noexcept { return kernel_; }
    bool applied() const noexcept { return applied_; }
    void mark_unapplied() noexcept { applied_ = false; }
    std::span<const ModulationRange> ranges() const noexcept { return ranges_; }
    std::span<const float> saved_binary32() const noexcept { return saved_binary32_; }

private:
    template <class Signal>
    void apply(const compile::ModulationTable& plan, std::span<float> parameters, std::span<const Signal> signals,
               const char* scratch_message) noexcept;

    ScratchForm scratch_form_ = ScratchForm::Legacy;
    bool has_scratch_ = false;
    std::vector<double> scratch_;                            // Legacy
    std::vector<std::pair<double, double>> native_scratch_;  // Native (hi, lo)
    std::vector<float> saved_binary32_;
    std::vector<ModulationRange> ranges_;
    bool has_binary64_ = false;
    std::vector<double> saved_binary64_;
    bool applied_ = false;
    modulation_kernels::RunKernel kernel_ = modulation_kernels::run_scalar;
};

using EffectiveOverlay = ModulationOverlay;

// The per-target rule shared by every kernel: keep the base when v is ±0,
// else binary32(clamp(base + v, minimum, maximum)).
inline float modulated(float base, double v, ModulationRange range) noexcept {
    if (v == 0.0) return base;
    const double sum = static_cast<double>(base) + v;
    const double lo = static_cast<double>(range.minimum);
    const double hi = static_cast<double>(range.maximum);
    return static_cast<float>(sum < lo ? lo : (hi < sum ? hi : sum));
}

double legacy_expression_value_binary64(const compile::ModulationExpression& expression,
                                        std::span<const double> signals) noexcept;
std::pair<double, double> native_expression_value(const compile::ModulationExpression& expression,
                                                  std::span<const double> signals) noexcept;

}  // namespace orrin::synth
