/*
 * Compares modulation data for equality, either in full or by signal sources alone. Two tables are
 * walked side by side through cursors that hide whether targets are held sparsely or in dense
 * runs, so tables with different layouts can still be equal. Terms are compared in order, and the
 * first difference ends the comparison.
 */
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/base/bit_cast.hpp"

#include <bit>

namespace orrin::synth::compile {
namespace {

// Walks a table's (position, expression) pairs in ascending position.
class TargetCursor {
public:
    explicit TargetCursor(const ModulationTable& table) : table_(table) {}

    std::size_t count() const noexcept { return table_.target_count(); }

    // Call this at most count() times, as the end is not checked here. A dense run must hold at
    // least one expression, since it is read before its length is compared.
    SparseTarget next() noexcept {
        if (!table_.sparse_targets.empty()) return table_.sparse_targets[index_++];
        const DenseTargetRun& run = table_.dense_runs[run_];
        // In a run starting at position 4, index 2 yields position 6.
        const SparseTarget out{run.first_position + index_, run.expressions[index_]};
        if (++index_ == run.expressions.size()) {
            ++run_;
            index_ = 0;
        }
        return out;
    }

private:
    const ModulationTable& table_;
    std::size_t run_ = 0;
    std::size_t index_ = 0;
};

bool same_value(const MappingValue& a, const MappingValue& b) noexcept {
    // Comparing bits makes 0.0 and -0.0 differ and lets a NaN equal an identical NaN. Precision
    // counts too, so a binary32 1.0 is not equal to a binary64 1.0.
    return a.precision() == b.precision() &&
           orrin::bit_cast<std::uint64_t>(a.widened()) == orrin::bit_cast<std::uint64_t>(b.widened());
}

bool same_term(const SignalTerm& a, const SignalTerm& b, TargetComparison mode) noexcept {
    if (a.source_slot != b.source_slot) return false;
    return mode == TargetComparison::SourcesOnly || (same_value(a.scale, b.scale) && same_value(a.offset, b.offset));
}

}  // namespace

bool signal_terms_equal(std::span<const SignalTerm> a, std::span<const SignalTerm> b, TargetComparison mode) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t t = 0; t < a.size(); ++t) {
        if (!same_term(a[t], b[t], mode)) return false;
    }
    return true;
}

bool targets_equal(const ModulationTable& a, const ModulationTable& b, TargetComparison mode) noexcept {
    TargetCursor x(a);
    TargetCursor y(b);
    const std::size_t count = x.count();
    if (count != y.count()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const SparseTarget p = x.next();
        const SparseTarget q = y.next();
        if (p.position != q.position) return false;
        // Expression numbers are local to their table, so the terms they lead to are compared and
        // not the numbers.
        if (!signal_terms_equal(a.expressions[p.expression].terms, b.expressions[q.expression].terms, mode)) {
            return false;
        }
    }
    return true;
}

}  // namespace orrin::synth::compile
