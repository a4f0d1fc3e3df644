/*
 * Checks that two modulation tables compare equal when they give each position the same
 * expression, however the targets are stored or the expressions are numbered.
 */
#include <gtest/gtest.h>

#include "orrin/synth/modular/compile/storage/compiled.hpp"

namespace orrin::synth::compile {
namespace {

SignalTerm term(std::uint64_t slot, MappingValue scale) {
    return SignalTerm{scale, MappingValue::binary32(0.0f), slot};
}

TEST(ModulationTargets, CompareThroughSparseAndDenseForms) {
    const ModulationExpression one{{term(3, MappingValue::binary32(0.5f))}};
    const ModulationExpression wide{{term(3, MappingValue::binary64(0.5))}};
    const ModulationExpression sum{{term(1, MappingValue::binary32(1.0f)), term(2, MappingValue::binary32(1.0f))}};

    ModulationTable sparse;
    sparse.expressions = {one, sum};
    sparse.sparse_targets = {{4, 0}, {5, 1}, {6, 0}, {7, 0}};
    ModulationTable dense;
    dense.expressions = {sum, one};
    // The run starts at position 4 and its indices 1, 0, 1, 1 select one, sum, one, one. The
    // sparse table lists its expressions the other way round but reaches the same sequence for
    // positions 4 to 7.
    dense.dense_runs = {DenseTargetRun{{1, 0, 1, 1}, 4}};
    EXPECT_TRUE(targets_equal(sparse, dense, TargetComparison::Exact));

    ModulationTable other_precision = dense;
    other_precision.expressions[1] = wide;
    EXPECT_FALSE(targets_equal(sparse, other_precision, TargetComparison::Exact));
    // SourcesOnly ignores the change in scale precision that Exact rejects.
    EXPECT_TRUE(targets_equal(sparse, other_precision, TargetComparison::SourcesOnly));

    ModulationTable shifted = dense;
    // The same run now covers positions 5 to 8, so position 4 has no partner.
    shifted.dense_runs[0].first_position = 5;
    EXPECT_FALSE(targets_equal(sparse, shifted, TargetComparison::SourcesOnly));
    ModulationTable shorter = sparse;
    shorter.sparse_targets.pop_back();
    EXPECT_FALSE(targets_equal(sparse, shorter, TargetComparison::SourcesOnly));
    EXPECT_TRUE(targets_equal(ModulationTable{}, ModulationTable{}, TargetComparison::Exact));
}

}  // namespace
}  // namespace orrin::synth::compile
