// The compiled routes of a node: scaled readings of output slots, the
// expressions they form and the parameter positions those drive. The binding
// builds these records once; the node runtime reads the same records at
// every evaluation (its overlay keeps no copy of its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::synth::compile {

// One scaled reading of an output slot, by a cable or a modulation route;
// scale and offset keep the precision the patch stores them in.
struct SignalTerm {
    MappingValue scale = MappingValue::binary32(1.0f);
    MappingValue offset = MappingValue::binary32(0.0f);
    std::uint64_t source_slot = 0;
    friend bool operator==(const SignalTerm&, const SignalTerm&) = default;
};

// The routes driving one parameter: one term (Single) or their sum; an empty
// list is an empty sum.
struct ModulationExpression {
    std::vector<SignalTerm> terms;
    bool is_sum() const noexcept { return terms.size() > 1; }
    friend bool operator==(const ModulationExpression&, const ModulationExpression&) = default;
};

struct SparseTarget {
    std::uint64_t position = 0;    // parameter position in the kind's catalog table
    std::uint64_t expression = 0;  // index into the table's expressions
    friend bool operator==(const SparseTarget&, const SparseTarget&) = default;
};

struct DenseTargetRun {
    std::vector<std::uint64_t> expressions;  // one per position of the run
    std::uint64_t first_position = 0;
    friend bool operator==(const DenseTargetRun&, const DenseTargetRun&) = default;
};

// The modulated parameters of one node, sparse or dense (one list empty).
// Target n of the order "sparse targets, then each run's positions" owns the
// overlay's saved slot and range n.
struct ModulationTable {
    std::vector<ModulationExpression> expressions;
    std::vector<SparseTarget> sparse_targets;
    std::vector<DenseTargetRun> dense_runs;
    PrecisionLaw mapping_precision = PrecisionLaw::LegacyF32;
    friend bool operator==(const ModulationTable&, const ModulationTable&) = default;

    std::size_t target_count() const noexcept {
        std::size_t n = sparse_targets.size();
        for (const DenseTargetRun& run : dense_runs) n += run.expressions.size();
        return n;
    }
    std::size_t longest_run() const noexcept {
        std::size_t m = 0;
        for (const DenseTargetRun& run : dense_runs) m = run.expressions.size() > m ? run.expressions.size() : m;
        return m;
    }
};

}  // namespace orrin::synth::compile
