/*
 * Delays a dense block by kAlignmentDelay cells, keeping values and enclosures in step. The output
 * begins with the cells held in the history, and the end of the input becomes the new history. The
 * history passed in is not changed; the caller must store the returned one for the next block.
 */
#include "orrin/synth/phase_reconstruction/source/moments/dense_alignment/history.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

std::expected<AlignedBlock, AlignmentFailure> align_dense_block(
    const AlignmentHistory& history, std::span<const double, kBlockCells> values,
    std::span<const dsp::RoundedInterval, kBlockCells> enclosures) noexcept {
    // All values are scanned before any enclosure, so a bad value is reported even if an enclosure
    // at a lower index is bad too.
    for (std::size_t i = 0; i < kBlockCells; ++i) {
        if (!std::isfinite(values[i])) {
            return std::unexpected(
                AlignmentFailure{AlignmentFailure::Kind::NonfiniteValue, {PhaseReturnStage::Input, i}});
        }
    }
    for (std::size_t i = 0; i < kBlockCells; ++i) {
        if (!enclosures[i].has_finite_ends()) {
            return std::unexpected(
                AlignmentFailure{AlignmentFailure::Kind::NonfiniteEnclosure, {PhaseReturnStage::Input, i}});
        }
    }
    // With 8 cells and a delay of 3, the output would be 3 held cells and inputs 0 to 4, with 5 to
    // 7 held back.
    constexpr std::size_t kFresh = kBlockCells - kAlignmentDelay;
    AlignedBlock out;
    std::copy(history.enclosures.begin(), history.enclosures.end(), out.enclosures.begin());
    std::copy(history.values.begin(), history.values.end(), out.values.begin());
    std::copy_n(enclosures.begin(), kFresh, out.enclosures.begin() + kAlignmentDelay);
    std::copy_n(values.begin(), kFresh, out.values.begin() + kAlignmentDelay);
    std::copy(enclosures.begin() + kFresh, enclosures.end(), out.history.enclosures.begin());
    std::copy(values.begin() + kFresh, values.end(), out.history.values.begin());
    return out;
}

std::string AlignmentFailure::message() const {
    return (kind_ == Kind::NonfiniteValue ? "NonfiniteValue: " : "NonfiniteEnclosure: ") + failure_.message();
}

}  // namespace orrin::synth
